// Values shared by the move request, the search driver, its timer thread and
// the searches.  The four that the timer thread touches are atomics.
#pragma once
#include <atomic>
#include <cstdint>

#include "protocol/GameRecord.h"

struct SearchResult {
    int16_t score = 0;
    int16_t move = 0; // a WindowIndex, or -1 when no move is named
};

extern std::atomic<int32_t> MoveBudget;    // ms allowed for the current move
extern std::atomic<int32_t> StopHandshake; // 0 run; nonzero stop (1 request done, 2 timer ended)
extern std::atomic<int32_t> SoftStop;      // 1 once a third of the budget is spent
extern std::atomic<uint8_t> HelpersStop;   // 1 once the main search has ended: helpers end too

// Each search thread has its own copy of what a search changes; what the
// threads share is written only before they start. Per-thread values that
// need no constructor are declared SEARCH_THREAD, __thread (GCC and Clang
// take it): a thread_local declared in another file is reached through a
// check for a constructor on every access, which the search would pay for.
// MinGW's GCC has only emulated thread-local storage, a library call on every
// access that made the search two to three times slower under Wine: the
// Windows build is made with clang, which uses the system's own, and a build
// with MinGW's GCC keeps one search thread and plain globals
// (MaxSearchThreads is 1 there).
#if defined(_WIN32) && !defined(__clang__)
#define SEARCH_THREAD
#define SEARCH_THREAD_OBJECT
#else
#define SEARCH_THREAD __thread
#define SEARCH_THREAD_OBJECT thread_local // for the values that need a constructor
#endif
extern SEARCH_THREAD std::atomic<uint8_t> SearchAborted; // this thread's search ended early
extern SEARCH_THREAD int64_t NodeCount;
extern SEARCH_THREAD int32_t CurrentPly;
extern SEARCH_THREAD int32_t DeepestPly;
extern SEARCH_THREAD SearchResult BestResult;
extern int32_t AllowedMoves[400]; // grid layout: 1 where a root move holds off the opponent's win
// Searching the best few root moves: while RankSearch is set on a thread, its
// root searches only the points not marked in RootExcluded (grid layout), so
// that it finds the best of the moves not yet ranked; the root then neither
// takes nor stores a table entry, whose value would be that of the whole
// position. Only the main thread sets them; the helpers' stay clear.
extern SEARCH_THREAD int32_t RankSearch;
extern SEARCH_THREAD uint8_t RootExcluded[400];
extern int32_t AllowedCount;
extern int32_t ReferenceWidth;
extern int32_t WidthNumerator;
extern int32_t WidthDenominator;

// The cells the search has set or cleared since one of this thread's caches
// (the pattern map, the static evaluation) last brought itself up to date:
// the cache compares these with its saved grid instead of the whole window,
// which costs more than the rest of a leaf's work when only a few cells
// changed. Each cell is listed once; `all` asks for the whole window, after
// a cache was cleared or when the grid may have changed outside the search.
struct TouchedCells {
    uint8_t listed[MaxPoints];
    int16_t point[MaxPoints];
    int32_t count;
    bool all;
};
extern SEARCH_THREAD TouchedCells TouchedForMap;
extern SEARCH_THREAD TouchedCells TouchedForEvaluation;

inline void touchList(TouchedCells& touched, int32_t cell) {
    if (touched.listed[cell] != 0) return;
    touched.listed[cell] = 1;
    touched.point[touched.count++] = static_cast<int16_t>(cell);
}

// Tells both caches that the search set or cleared the cell (grid layout).
inline void touchCell(int32_t cell) {
    touchList(TouchedForMap, cell);
    touchList(TouchedForEvaluation, cell);
}

// Empties the list once its cache has caught up with the grid.
inline void forgetTouched(TouchedCells& touched) {
    for (int32_t k = 0; k < touched.count; ++k)
        touched.listed[touched.point[k]] = 0;
    touched.count = 0;
    touched.all = false;
}

// Returns whether a search must stop now, raising SearchAborted if the
// handshake or the end of the main search asks for it.
inline bool stopRequested() {
    if (StopHandshake.load(std::memory_order_relaxed) != 0 ||
        HelpersStop.load(std::memory_order_relaxed) != 0)
        SearchAborted.store(1, std::memory_order_relaxed);
    return SearchAborted.load(std::memory_order_relaxed) != 0;
}
