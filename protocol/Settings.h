// Match settings that the manager sets with INFO lines.
#pragma once
#include <cstdint>

struct EngineSettings {
    int32_t turnTimeout; // ms, upper bound for one move
    int32_t matchTime;   // ms, time for the rest of the match
    int32_t wholeBoard;  // nonzero: search the whole board; 0: a window around the stones
    int32_t exactFive;   // six or more in a row is no five, for both players
    int32_t renju;       // the first player is under Renju restrictions
    int32_t threadNum;   // search threads, 1 to MaxSearchThreads and the processors
    int32_t multiPv;     // root moves ranked per iteration, 1 to 10 (1: the plain search)
    int32_t showLines;   // nonzero: report the expected line of every iteration
};

// Limits of a search other than its time: the analysis GUI's levels.
struct SearchLimits {
    int32_t maxNodes; // nodes after which a search ends (0: no limit)
    int32_t maxDepth; // deepest iteration of a search (0: no limit)
};

// Every search thread but the first costs a few hundred kilobytes (its stack
// as deep as the search goes, its caches and threat memo); the table is
// shared. 64 keeps the engine's peak memory under the common 350 MB limit.
// Windows builds made with MinGW's GCC search on one thread (see SEARCH_THREAD
// in AI/SearchControl.h).
#if defined(_WIN32) && !defined(__clang__)
constexpr int32_t MaxSearchThreads = 1;
#else
constexpr int32_t MaxSearchThreads = 64;
#endif

extern EngineSettings Settings;
extern SearchLimits Limits;

// INFO pondering: nonzero when the engine is to go on searching, after its
// answer, the position after the reply it expects (0, off, by default).
extern int32_t Pondering;

// thread_num as the manager last sent it (at least 1): more than threadNum
// when the processors the process may run on are fewer.
extern int32_t ThreadsAsked;

// Applies one INFO key and value; unknown keys and values are ignored.
void applyInfo(const char* key, int32_t value);

// Returns whether only exactly five in a row counts as a five for colour v.
inline bool exactFiveFor(int32_t v) {
    return Settings.exactFive != 0 || (Settings.renju != 0 && v == 1);
}
