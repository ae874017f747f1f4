// The swap2 opening: the three stones the first player proposes, and the
// choices of either player after them, each decided by the engine's own
// search within the move's budget.
#pragma once
#include <cstdint>

#include "protocol/GameRecord.h"

// What the engine answers to a swap2 decision: a swap, or the stones it
// places (three at the start, one or two after three, one after five).
struct Swap2Answer {
    bool swap;
    int32_t count;
    CellIndex stones[3];
};

// A searched score (the side to move's view, as the search reports it)
// within this much of zero counts as even: the openings near the centre all
// score within 7, a White stone lost in a corner costs White about 14.
constexpr int32_t Swap2EvenMargin = 10;

// One opening of the book: Black's first stone in the centre, White's and
// Black's next ones at these offsets from it, and the score the search gave
// White to move there on 15 and on 20 lines.
struct Swap2Opening {
    int8_t whiteX, whiteY;
    int8_t blackX, blackY;
    int16_t score15, score20;
};
extern const Swap2Opening Swap2Book[];
extern const int32_t Swap2BookSize;

// Returns the engine's decision on the stones placed so far (0, 3 or 5, in
// move order: Black, White, Black, ...) on the current board, searching
// within the request's budget; the record is left holding the stones.
Swap2Answer decideSwap2(const CellIndex* stones, int32_t count);

// Returns the score for White to move after Black's centre stone and the
// given White and Black stones, searched to the depth on a board of the size
// (for checking the book).
int32_t scoreOpening(int32_t boardSize, int32_t whiteX, int32_t whiteY, int32_t blackX,
                     int32_t blackY, int32_t depth);
