// A slow machine, made to order: the engine process is held to one processor
// that busy threads of the test share with it, so that work it does there
// (START bringing in its table) takes a known multiple of its usual time
// whatever the machine's load. Linux only; header-only.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

class CpuThrottle {
  public:
    // Holds the process (its threads, and those it starts later) to one of
    // the test's processors beside hogs busy threads; the engine then gets
    // about 1 / (hogs + 1) of it.
    CpuThrottle(pid_t pid, int hogs) : pid_(pid) {
        // One throttle at a time on the machine: two tests run side by side
        // would share the one processor and each slow the other's engine
        // past what it measures. The other test's engine waits meanwhile.
        lock_ = open("/tmp/quorvanta-cpu-throttle.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (lock_ >= 0) flock(lock_, LOCK_EX);
        sched_getaffinity(0, sizeof original_, &original_);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &original_))
            ++cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        setAffinity(one);
        for (int k = 0; k < hogs; ++k) {
            hogs_.emplace_back([this] {
                while (!released_.load(std::memory_order_relaxed)) {
                }
            });
            pthread_setaffinity_np(hogs_.back().native_handle(), sizeof one, &one);
        }
    }

    CpuThrottle(const CpuThrottle&) = delete;
    CpuThrottle& operator=(const CpuThrottle&) = delete;

    ~CpuThrottle() { release(); }

    // Stops the busy threads and gives every thread of the process the
    // test's processors again.
    void release() {
        if (released_.exchange(true)) return;
        for (std::thread& hog : hogs_)
            hog.join();
        setAffinity(original_);
        if (lock_ >= 0) close(lock_); // which lets the next throttle go
    }

  private:
    // Sets the affinity of every thread the process has now.
    void setAffinity(const cpu_set_t& set) {
        const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
        DIR* dir = opendir(tasks.c_str());
        if (dir == nullptr) return;
        while (const dirent* entry = readdir(dir)) {
            const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (tid > 0) sched_setaffinity(tid, sizeof set, &set);
        }
        closedir(dir);
    }

    pid_t pid_;
    int lock_ = -1;
    cpu_set_t original_;
    std::atomic<bool> released_{false};
    std::vector<std::thread> hogs_;
};
