// The engine's one way to write to the manager.
#pragma once
#include <string>

// Formats one printf-style line (the caller supplies the "\n"), writes it to
// standard output in a single write and flushes it at once, so the manager
// never waits on a buffered reply. Nothing else in the engine writes to stdout.
void sendLine(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Sends every later line to the end of sink instead of standard output, or
// back to standard output for nullptr. The engine never calls it; in-process
// drivers (the fuzzers) read its replies this way.
void captureOutput(std::string* sink);
