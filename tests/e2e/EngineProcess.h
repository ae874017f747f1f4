// A running engine process driven through pipes, for end-to-end tests and
// tools. Every read has a timeout, so a silent or hung engine fails a test
// instead of hanging it. Header-only; POSIX.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

// Returns whether the engine under test reads its input while it works (to
// see a STOP, or a request waiting while START is at work). The WebAssembly
// engine under Node.js, whose reads wait, cannot: QUORVANTA_ENGINE_SYSTEM
// names it ("web"). The Windows engine can, under Wine too ("windows").
inline bool engineSeesInputWhileBusy() {
    const char* system = std::getenv("QUORVANTA_ENGINE_SYSTEM");
    return system == nullptr || std::string(system) != "web";
}

class EngineProcess {
  public:
    // What readLine returns when no whole line came in time, and when the
    // engine closed its output.
    static constexpr const char* TimedOut = "<timeout>";
    static constexpr const char* EndOfOutput = "<eof>";
    // exitStatus for a child that was killed by a signal or could not be waited for.
    static constexpr int AbnormalExit = -1;

    // Starts the engine binary at path; running() tells whether it started.
    // With nonBlockingInput the engine's standard input is in non-blocking
    // mode, as a manager may leave the descriptor it hands down.
    explicit EngineProcess(const std::string& path = defaultBinary(),
                           bool nonBlockingInput = false) {
        // A write to an engine that has died must fail, not kill the test.
        signal(SIGPIPE, SIG_IGN);
        int toChild[2];
        int fromChild[2];
        // Close-on-exec from the start: an engine started later must not
        // inherit this one's pipe ends, or closing its input would not reach it.
        if (pipe2(toChild, O_CLOEXEC) != 0) return;
        if (pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            if (nonBlockingInput)
                fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
            ::close(toChild[0]);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::close(fromChild[1]);
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (pid_ < 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            return;
        }
        input_ = toChild[1];
        output_ = fromChild[0];
    }

    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    ~EngineProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        closeInput();
        if (output_ >= 0) ::close(output_);
    }

    // The engine the tests drive: QUORVANTA_ENGINE when it is set and not
    // empty (an executable path, such as a wrapper that starts the Windows
    // build under Wine), else the binary built with the tests.
    static std::string defaultBinary() {
        const char* chosen = std::getenv("QUORVANTA_ENGINE");
        if (chosen != nullptr && *chosen != '\0') return chosen;
#ifdef QUORVANTA_BINARY
        return QUORVANTA_BINARY;
#else
        return "quorvanta";
#endif
    }

    bool running() const {
        return pid_ > 0 && !reaped_;
    }

    // The process started for the engine (for a wrapper script that execs the
    // engine, the engine's own).
    pid_t pid() const {
        return pid_;
    }

    // Writes the line followed by "\n"; returns whether all of it was written.
    bool send(const std::string& line) {
        return sendRaw(line + "\n");
    }

    // Writes the bytes exactly as given (for CR/LF and partial-line cases).
    bool sendRaw(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            if (input_ < 0) return false;
            ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Closes the engine's standard input (the engine sees end of input).
    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    // Returns the next line without its "\n", or TimedOut / EndOfOutput.
    std::string readLine(int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t newline = buffered_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffered_.substr(0, newline);
                buffered_.erase(0, newline + 1);
                return line;
            }
            if (outputClosed_ || output_ < 0) return EndOfOutput;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return TimedOut;
            pollfd fd{output_, POLLIN, 0};
            int ready = poll(&fd, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) continue; // the deadline check above ends the wait
            char chunk[4096];
            ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                outputClosed_ = true;
                continue;
            }
            buffered_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Returns the next line that is not a MESSAGE line (a move or a reply),
    // or TimedOut / EndOfOutput; the skipped MESSAGE lines are kept in messages().
    std::string readReply(int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            std::string line = readLine(static_cast<int>(std::max<long long>(left.count(), 0)));
            if (line.compare(0, 8, "MESSAGE ") != 0 && line != "MESSAGE") return line;
            messages_.push_back('\n');
            messages_ += line;
        }
    }

    // The MESSAGE lines skipped by readReply so far, each after a "\n".
    const std::string& messages() const {
        return messages_;
    }

    // Returns whether the engine wrote nothing (not even part of a line) for quietMs.
    bool silentFor(int quietMs) {
        if (!buffered_.empty()) return false;
        if (output_ < 0 || outputClosed_) return true;
        pollfd fd{output_, POLLIN, 0};
        int ready = poll(&fd, 1, quietMs);
        if (ready <= 0) return true;
        char chunk[4096];
        ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n <= 0) {
            outputClosed_ = true;
            return true;
        }
        buffered_.append(chunk, static_cast<size_t>(n));
        return false;
    }

    // Closes the engine's input and waits up to timeoutMs for it to exit;
    // returns its exit status, or AbnormalExit after a signal or when it had
    // to be killed.
    int close(int timeoutMs = 10000) {
        closeInput();
        return waitExit(timeoutMs);
    }

    // Waits up to timeoutMs for the engine to exit without touching its
    // input; returns as close() does.
    int waitExit(int timeoutMs) {
        if (pid_ <= 0) return AbnormalExit;
        if (reaped_) return status_;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        for (;;) {
            pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (done < 0 && errno != EINTR) {
                reaped_ = true;
                return status_ = AbnormalExit;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                reaped_ = true;
                return status_ = AbnormalExit;
            }
            usleep(2000);
        }
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : AbnormalExit;
        return status_;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool outputClosed_ = false;
    bool reaped_ = false;
    int status_ = AbnormalExit;
    std::string buffered_;
    std::string messages_;
};
