// The alpha-beta search.
#pragma once
#include <cstdint>

#include "AI/ScoreScale.h"
#include "AI/SearchControl.h"
#include "protocol/GameRecord.h"

// Adds the move number j to the late-move counter carried down the path and
// returns the extra plies it has earned (the counter keeps the remainder).
inline int32_t lateMoveExtra(int32_t& lateMoveCount, int32_t j) {
    lateMoveCount += j;
    if (lateMoveCount < 15) return 0;
    const int32_t extra = lateMoveCount / 15;
    lateMoveCount = lateMoveCount % 15;
    return extra;
}

void alphaBeta(BoardGrid& board, SearchResult& result, int32_t width, double depth, int32_t alpha,
               int32_t beta, int32_t rootSide, int32_t isRoot, int32_t lateMoveCount);
