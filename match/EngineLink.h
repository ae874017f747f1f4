// One engine child process driven through pipes by the soak tool.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct EngineLink {
    std::string path;
    pid_t pid = -1;
    int input = -1;  // the engine's standard input
    int output = -1; // the engine's standard output
    std::string buffered;
    bool outputClosed = false;
    // Board size of the last accepted START or RESTART; 0 when the process is
    // new, so the next game must begin with START.
    int boardSize = 0;
    // How the process ended, once it has been reaped ("exit 0", "signal 11").
    std::string exitText;
};

enum class ReadStatus { Line, TimedOut, Closed };

// Returns whether the process was started. It inherits no descriptor but its
// standard input, output and error: not the other engines' pipe ends, nor a
// server's sockets, which would stay open for as long as the engine runs.
bool startEngine(EngineLink& engine);

// Returns whether the engine is running (started and not yet reaped).
bool engineRunning(const EngineLink& engine);

// Returns whether the engine is running and has not exited: one that has
// (killed while it waited for a request, say) is reaped here, its exitText
// kept, so that the caller can start a fresh one.
bool engineAlive(EngineLink& engine);

// Returns whether all of text was written to the engine's input.
bool sendText(EngineLink& engine, const std::string& text);

// Takes from what the engine has written so far its lines up to the next
// one that is not a MESSAGE line, which it returns in line (carriage return
// and line feed removed); the MESSAGE lines passed over are appended to
// messages when it is given. Returns false when no such line is whole yet.
// Both links read their engine's output through it.
inline bool takeAnswerLine(EngineLink& engine, std::string& line,
                           std::vector<std::string>* messages) {
    for (;;) {
        const size_t newline = engine.buffered.find('\n');
        if (newline == std::string::npos) return false;
        line = engine.buffered.substr(0, newline);
        engine.buffered.erase(0, newline + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 7, "MESSAGE") != 0) return true;
        if (messages != nullptr) messages->push_back(line);
    }
}

// Returns Line with the next line that is not a MESSAGE line (carriage return
// and line feed removed), TimedOut when none came within timeoutMs, or
// Closed when the engine closed its output. The MESSAGE lines passed over are
// appended to messages when it is given.
ReadStatus readAnswer(EngineLink& engine, int timeoutMs, std::string& line,
                      std::vector<std::string>* messages = nullptr);

// Kills the engine with SIGKILL and reaps it.
void killEngine(EngineLink& engine);

// Reaps an engine whose output has closed, waiting up to timeoutMs before
// killing it; returns the exit text.
std::string reapEngine(EngineLink& engine, int timeoutMs);

// Returns the most resident memory the running engine has held so far, in KiB
// (VmHWM from /proc), or -1 when it cannot be read.
long peakMemoryKiB(const EngineLink& engine);

// Sends END and returns whether the engine then exited with status 0 within timeoutMs.
bool stopEngine(EngineLink& engine, int timeoutMs);
