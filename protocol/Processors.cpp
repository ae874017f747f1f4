#include "protocol/Processors.h"

#include <algorithm>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>

// The WebAssembly engine's threads are the workers made for them before main,
// one per processor the page or Node.js may use (web/engine-pre.js).
EM_JS(int, workersMade, (), { return quorvantaProcessors; });
#else
#include <sched.h>
#endif

int32_t usableProcessors() {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    int32_t count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return std::max(count, 1);
#elif defined(__EMSCRIPTEN__)
    return std::max(workersMade(), 1);
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max<int32_t>(CPU_COUNT(&set), 1);
#endif
}
