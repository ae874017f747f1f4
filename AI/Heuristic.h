// Choosing a move without search.
#pragma once
#include <cstdint>

#include "protocol/GameRecord.h"

// Returns a best-scoring empty point of the window (WindowIndex), one at random among ties.
int32_t heuristicMove(BoardGrid& grid);
// Returns the score of the empty point (r, c) as a move of side.
int32_t scorePoint(BoardGrid& grid, int32_t r, int32_t c, int32_t side);
