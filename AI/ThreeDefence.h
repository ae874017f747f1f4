// The points that stop an opponent's three behind an open-four threat.
#pragma once
#include <cstdint>

#include "AI/PatternTable.h"
#include "protocol/GameRecord.h"

struct DefencePoints {
    int32_t count;    // 0, 2 or 3
    int32_t point[3]; // WindowIndex values
};

// Returns the defence points of the three of colour v next to the threat point t.
DefencePoints findThreeDefences(const BoardGrid& board, int32_t t, int32_t v);
// Writes 0, 2 or 3 positions of the line to out and returns how many.
int32_t scanLineForThree(const LineArray& line, int32_t p, bool exact, int32_t out[3]);
