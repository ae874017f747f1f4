// Deciding a searched move: threat searches, defensive filter, iterative
// deepening under the timer.
#pragma once
#include <cstdint>

#include "protocol/GameRecord.h"

// Returns the chosen WindowIndex for the grid (engine to move).
int32_t searchDriver(BoardGrid& grid);
