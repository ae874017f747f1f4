// Static evaluation of a horizon position, with per-stone shape caches.
#pragma once
#include <cstdint>

#include "AI/SearchControl.h"
#include "protocol/GameRecord.h"

struct ShapeTotals {
    int32_t fives, openFours, fours, openThrees, closedThrees, openTwos, closedTwos, openOnes;
    int32_t doubleFour, fourThree;
};

// Per search thread.
extern SEARCH_THREAD int32_t evalSavedGrid[400];
extern SEARCH_THREAD int32_t
    stoneShapes[2][400][8]; // [0] stones of the root colour, [1] the other colour

// Zeroes the caches (start of a searched move).
void clearEvaluation();
// Returns the value of the grid for the last mover (positive is good for him).
double staticEvaluation(const BoardGrid& grid, int32_t lastMover, int32_t rootSide);
// The same for the search's own grid, whose changes since the last
// evaluation are the cells listed in TouchedForEvaluation.
double staticEvaluationTouched(const BoardGrid& grid, int32_t lastMover, int32_t rootSide);
