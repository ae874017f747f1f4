// The alpha-beta search.
#pragma once
#include <cstdint>

#include "AI/SearchControl.h"
#include "protocol/GameRecord.h"

constexpr int32_t WinScore = 10000;
constexpr int32_t DecidedScore = 6500;
constexpr int32_t NoCandidateScore = -10001;

void alphaBeta(BoardGrid& board, SearchResult& result, int32_t width, double depth,
               int32_t alpha, int32_t beta, int32_t rootSide, int32_t isRoot,
               int32_t lateMoveCount);
