#include "protocol/Platform.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <cstdio>
#endif

void preparePlatform() {
#ifdef _WIN32
    // In text mode the C runtime writes every "\n" as CR LF, which a manager
    // reading LF-terminated lines sees as a trailing CR on each reply, and
    // treats a Ctrl-Z byte in the input as the end of it. The protocol is
    // bytes: CR before LF in the input is white space to the command parser.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    // The timer thread sleeps 1 ms between checks of the budget; at the stock
    // 15.6 ms timer resolution each of those sleeps, and so the end of a
    // search, would come up to 15 ms late. Windows restores the resolution
    // when the process exits.
    timeBeginPeriod(1);
#endif
}
