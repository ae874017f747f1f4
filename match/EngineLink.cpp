#include "EngineLink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

void closePipes(EngineLink& engine) {
    if (engine.input >= 0) close(engine.input);
    if (engine.output >= 0) close(engine.output);
    engine.input = -1;
    engine.output = -1;
    engine.buffered.clear();
    engine.outputClosed = false;
    engine.boardSize = 0;
}

std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Closes every descriptor from `first` up, in a child between fork and exec:
// descriptors opened without close-on-exec by other threads or libraries
// (an HTTP server's accepted sockets) must not reach the engine.
void closeDescriptorsFrom(int first) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    const long last = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (last > 0 ? last : 65536); ++fd)
        close(static_cast<int>(fd));
}

} // namespace

bool startEngine(EngineLink& engine) {
    // A write to an engine that has died must fail, not kill the tool.
    signal(SIGPIPE, SIG_IGN);
    closePipes(engine);
    engine.exitText.clear();
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // exec keeps the signal mask and ignored signals: a parent that blocks
        // SIGTERM for its own stop thread, or ignores SIGPIPE, would pass that
        // on, and the engine could not be stopped or would not die on a
        // closed pipe.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
            sigaction(signalNumber, &byDefault, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // A group of its own: a tool that stops its engines (SIGSTOP) must not
        // have them hung up by the kernel when the tool's own process group is
        // orphaned (the shell that started it gone), which ends stopped members.
        setpgid(0, 0);
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        closeDescriptorsFrom(STDERR_FILENO + 1);
        execl(engine.path.c_str(), engine.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    if (pid < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return false;
    }
    engine.pid = pid;
    engine.input = toChild[1];
    engine.output = fromChild[0];
    return true;
}

bool engineRunning(const EngineLink& engine) {
    return engine.pid > 0;
}

bool engineAlive(EngineLink& engine) {
    if (engine.pid <= 0) return false;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(engine.pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) {
        // A process that has died may not be reapable yet (its other threads
        // still ending), but its descriptors are closed at once: the end of
        // its input then reads as broken, and it is reaped as it finishes.
        pollfd ends[1] = {{engine.input, POLLOUT, 0}};
        if (engine.input < 0 || poll(ends, 1, 0) != 1 || (ends[0].revents & POLLERR) == 0)
            return true;
        reapEngine(engine, 2000);
        return false;
    }
    engine.exitText = done == engine.pid ? describeStatus(status) : "lost";
    engine.pid = -1;
    closePipes(engine);
    return false;
}

bool sendText(EngineLink& engine, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        if (engine.input < 0) return false;
        ssize_t n = write(engine.input, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

ReadStatus readAnswer(EngineLink& engine, int timeoutMs, std::string& line,
                      std::vector<std::string>* messages) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (takeAnswerLine(engine, line, messages)) return ReadStatus::Line;
        if (engine.outputClosed || engine.output < 0) return ReadStatus::Closed;
        long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return ReadStatus::TimedOut;
        pollfd fd{engine.output, POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left));
        if (ready <= 0) continue; // an interrupted or expired wait goes back to the deadline check
        char chunk[4096];
        ssize_t n = read(engine.output, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            engine.outputClosed = true;
            continue;
        }
        engine.buffered.append(chunk, static_cast<size_t>(n));
    }
}

void killEngine(EngineLink& engine) {
    if (engine.pid > 0) {
        kill(engine.pid, SIGKILL);
        int status = 0;
        waitpid(engine.pid, &status, 0);
        engine.exitText = "killed";
    }
    engine.pid = -1;
    closePipes(engine);
}

std::string reapEngine(EngineLink& engine, int timeoutMs) {
    if (engine.pid <= 0) return engine.exitText;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(engine.pid, &status, WNOHANG);
        if (done == engine.pid) {
            engine.exitText = describeStatus(status);
            break;
        }
        if ((done < 0 && errno != EINTR) || Clock::now() >= deadline) {
            killEngine(engine);
            engine.exitText = "did not exit, killed";
            return engine.exitText;
        }
        usleep(2000);
    }
    engine.pid = -1;
    closePipes(engine);
    return engine.exitText;
}

bool stopEngine(EngineLink& engine, int timeoutMs) {
    if (engine.pid <= 0) return true;
    sendText(engine, "END\n");
    close(engine.input);
    engine.input = -1;
    return reapEngine(engine, timeoutMs) == "exit 0";
}

long peakMemoryKiB(const EngineLink& engine) {
    if (!engineRunning(engine)) return -1;
    const std::string path = "/proc/" + std::to_string(engine.pid) + "/status";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(file);
    return kib;
}
