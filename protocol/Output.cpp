#include "protocol/Output.h"

#include <cstdarg>
#include <cstdio>

#include "protocol/Platform.h"

namespace {

// Where lines go instead of standard output; nullptr in the engine.
std::string* Capture = nullptr;

} // namespace

void captureOutput(std::string* sink) {
    Capture = sink;
}

void sendLine(const char* format, ...) {
    // A stack buffer keeps the search driver's MESSAGE lines free of heap use;
    // a longer line is formatted a second time straight into the stream.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (Capture != nullptr && length >= 0) {
        const size_t start = Capture->size();
        Capture->resize(start + static_cast<size_t>(length));
        std::vsnprintf(&(*Capture)[start], static_cast<size_t>(length) + 1, format, again);
        va_end(again);
        return;
    }
    // A manager waiting for this line has sent nothing since: what the
    // engine reads after an empty input came later.
    noteInputBeforeWrite();
    if (length >= 0 && static_cast<size_t>(length) < sizeof buffer)
        std::fwrite(buffer, 1, static_cast<size_t>(length), stdout);
    else if (length >= 0)
        std::vfprintf(stdout, format, again);
    va_end(again);
    std::fflush(stdout);
}
