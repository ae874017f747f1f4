// Values shared by the move request, the search driver, its timer thread and
// the searches.  The four that the timer thread touches are atomics.
#pragma once
#include <atomic>
#include <cstdint>

struct SearchResult {
    int16_t score = 0;
    int16_t move = 0; // a WindowIndex, or -1 when no move is named
};

extern std::atomic<int32_t> MoveBudget;    // ms allowed for the current move
extern std::atomic<int32_t> StopHandshake; // 0 run; nonzero stop (1 request done, 2 timer ended)
extern std::atomic<int32_t> SoftStop;      // 1 once a third of the budget is spent
extern std::atomic<uint8_t> SearchAborted; // a search ended early; all searches return at once

extern int32_t NodeCount;
extern int32_t CurrentPly;
extern int32_t DeepestPly;
extern SearchResult BestResult;
extern int32_t AllowedMoves[400]; // grid layout: 1 where a root move holds off the opponent's win
extern int32_t AllowedCount;
extern int32_t ReferenceWidth;
extern int32_t WidthNumerator;
extern int32_t WidthDenominator;

// Returns whether a search must stop now, raising SearchAborted if the
// handshake asks for it.
inline bool stopRequested() {
    if (StopHandshake.load(std::memory_order_relaxed) != 0)
        SearchAborted.store(1, std::memory_order_relaxed);
    return SearchAborted.load(std::memory_order_relaxed) != 0;
}
