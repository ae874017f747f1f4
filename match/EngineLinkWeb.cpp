// The engine link of the board built for a browser: the engine is the
// WebAssembly engine in a Web Worker of the page, started and fed by the
// page's own script (Module.quorvantaStartEngine, quorvantaWriteEngine,
// quorvantaKillEngine), which hands every line the engine writes, and its
// exit, to board_engine_output and board_engine_exited below. The board's
// requests run on threads of their own and wait here for the engine's
// lines; the page's thread only passes them on, so it never waits.
#include "EngineLink.h"

#include <emscripten.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// What an engine has written that its link has not read yet.
struct EngineInbox {
    std::string bytes;
    bool exited = false;
    std::string exitText;
};

// Guards every inbox; the page's thread holds it only to add to one.
std::mutex InboxLock;
std::condition_variable InboxChanged;
std::map<int, EngineInbox> Inboxes; // by the engine's number, its pid here

// Moves what the engine wrote into the link's own buffer; returns whether it
// has exited (with its exit text kept). InboxLock held.
bool drainInbox(EngineLink& engine) {
    EngineInbox& inbox = Inboxes[engine.pid];
    engine.buffered += inbox.bytes;
    inbox.bytes.clear();
    if (inbox.exited) engine.exitText = inbox.exitText;
    return inbox.exited;
}

// Forgets an engine that has gone.
void dropEngine(EngineLink& engine) {
    {
        std::lock_guard<std::mutex> hold(InboxLock);
        Inboxes.erase(engine.pid);
    }
    engine.pid = -1;
    engine.buffered.clear();
    engine.outputClosed = false;
    engine.boardSize = 0;
}

} // namespace

extern "C" {

// The page's thread: text the engine `id` wrote.
EMSCRIPTEN_KEEPALIVE void board_engine_output(int id, const char* text, int length) {
    {
        std::lock_guard<std::mutex> hold(InboxLock);
        const auto found = Inboxes.find(id);
        if (found == Inboxes.end()) return;
        found->second.bytes.append(text, static_cast<size_t>(length));
    }
    InboxChanged.notify_all();
}

// The page's thread: the engine `id` ended with `status` (its worker gone).
EMSCRIPTEN_KEEPALIVE void board_engine_exited(int id, int status) {
    {
        std::lock_guard<std::mutex> hold(InboxLock);
        const auto found = Inboxes.find(id);
        if (found == Inboxes.end()) return;
        found->second.exited = true;
        found->second.exitText = "exit " + std::to_string(status);
    }
    InboxChanged.notify_all();
}

} // extern "C"

bool startEngine(EngineLink& engine) {
    static int lastId = 0;
    if (engine.pid > 0) killEngine(engine);
    engine.exitText.clear();
    int id;
    {
        std::lock_guard<std::mutex> hold(InboxLock);
        id = ++lastId;
        Inboxes[id] = EngineInbox{};
    }
    engine.pid = id;
    if (MAIN_THREAD_EM_ASM_INT({ return Module.quorvantaStartEngine($0) ? 1 : 0; }, id) == 0) {
        dropEngine(engine);
        return false;
    }
    return true;
}

bool engineRunning(const EngineLink& engine) {
    return engine.pid > 0;
}

bool engineAlive(EngineLink& engine) {
    if (engine.pid <= 0) return false;
    bool exited;
    {
        std::lock_guard<std::mutex> hold(InboxLock);
        exited = Inboxes[engine.pid].exited;
        if (exited) engine.exitText = Inboxes[engine.pid].exitText;
    }
    if (!exited) return true;
    MAIN_THREAD_EM_ASM({ Module.quorvantaKillEngine($0); }, engine.pid);
    dropEngine(engine);
    return false;
}

bool sendText(EngineLink& engine, const std::string& text) {
    if (engine.pid <= 0) return false;
    return MAIN_THREAD_EM_ASM_INT(
               { return Module.quorvantaWriteEngine($0, UTF8ToString($1, $2)) ? 1 : 0; },
               engine.pid, text.data(), static_cast<int>(text.size())) != 0;
}

ReadStatus readAnswer(EngineLink& engine, int timeoutMs, std::string& line,
                      std::vector<std::string>* messages) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (takeAnswerLine(engine, line, messages)) return ReadStatus::Line;
        if (engine.outputClosed || engine.pid <= 0) return ReadStatus::Closed;
        std::unique_lock<std::mutex> hold(InboxLock);
        if (drainInbox(engine)) {
            // Its last lines are read before the end is reported.
            engine.outputClosed = true;
            continue;
        }
        if (engine.buffered.find('\n') != std::string::npos) continue;
        if (Clock::now() >= deadline) return ReadStatus::TimedOut;
        InboxChanged.wait_until(hold, deadline);
        drainInbox(engine);
    }
}

void killEngine(EngineLink& engine) {
    if (engine.pid > 0) {
        MAIN_THREAD_EM_ASM({ Module.quorvantaKillEngine($0); }, engine.pid);
        engine.exitText = "killed";
    }
    dropEngine(engine);
}

std::string reapEngine(EngineLink& engine, int timeoutMs) {
    if (engine.pid <= 0) return engine.exitText;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock<std::mutex> hold(InboxLock);
        InboxChanged.wait_until(hold, deadline, [&] { return Inboxes[engine.pid].exited; });
        if (!Inboxes[engine.pid].exited) {
            hold.unlock();
            killEngine(engine);
            engine.exitText = "did not exit, killed";
            return engine.exitText;
        }
        engine.exitText = Inboxes[engine.pid].exitText;
    }
    MAIN_THREAD_EM_ASM({ Module.quorvantaKillEngine($0); }, engine.pid);
    dropEngine(engine);
    return engine.exitText;
}

bool stopEngine(EngineLink& engine, int timeoutMs) {
    if (engine.pid <= 0) return true;
    sendText(engine, "END\n");
    return reapEngine(engine, timeoutMs) == "exit 0";
}

// A browser tells a page nothing of its workers' memory.
long peakMemoryKiB(const EngineLink&) {
    return -1;
}
