/*
 * Holds the stop flags and root-move limits shared between search threads, and the counters,
 * results and touched-cell lists kept per thread.
 */
#include "AI/SearchControl.h"

std::atomic<int32_t> MoveBudget{0};
std::atomic<int32_t> StopHandshake{0};
std::atomic<int32_t> SoftStop{0};
std::atomic<uint8_t> HelpersStop{0};

SEARCH_THREAD std::atomic<uint8_t> SearchAborted{0};
SEARCH_THREAD int64_t NodeCount = 0;
SEARCH_THREAD int32_t CurrentPly = 0;
SEARCH_THREAD int32_t DeepestPly = 0;
SEARCH_THREAD SearchResult BestResult;
int32_t AllowedMoves[400] = {};
SEARCH_THREAD int32_t RankSearch = 0;
SEARCH_THREAD uint8_t RootExcluded[400] = {};
int32_t AllowedCount = 0;
int32_t ReferenceWidth = 0;
int32_t WidthNumerator = 0;
int32_t WidthDenominator = 0;
// Both lists start with `all` set: an empty list alone would tell a new thread's cache that
// nothing changed.
SEARCH_THREAD TouchedCells TouchedForMap = {{}, {}, 0, true};
SEARCH_THREAD TouchedCells TouchedForEvaluation = {{}, {}, 0, true};
