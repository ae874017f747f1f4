// Search for a forced win by continuous fours.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "AI/SearchControl.h"
#include "protocol/GameRecord.h"

struct ThreatKeyHash {
    size_t operator()(const std::u16string& key) const;
};

// Per search thread.
extern SEARCH_THREAD_OBJECT std::vector<uint16_t> ThreatPath;
extern SEARCH_THREAD_OBJECT std::unordered_map<std::u16string, int32_t, ThreatKeyHash> ThreatMemo;
extern SEARCH_THREAD bool IterationExhaustive;
// Calls of threatSearch on this thread since it started (top-level and inner), for the bench.
extern SEARCH_THREAD uint64_t ThreatCallCount;

// How deep a move request looks for a forced win of the side to move, and
// how deep the reported lines follow one.
constexpr int32_t OwnThreatDepth = 8;

// Returns the first move of a forced win for side (below n * n), n * n when
// none exists, n * n + 1 when none was found within the depth or time.
int32_t threatSearch(BoardGrid& grid, int32_t top, int32_t side, int32_t depth);
// Returns the memo key of a path: attacker codes and defender codes each sorted.
std::u16string canonicalKey(const std::vector<uint16_t>& path);
