// Renju forbidden points of the first player, judged on the threat search's views.
#pragma once
#include <cstdint>

#include "AI/PatternTable.h"

// Returns 0 allowed, 1 double three, 2 double four, 3 overline.
int32_t isForbidden(int32_t r, int32_t c);
// Sets up the Renju rule, a window of the whole board and the threat lines
// for a board of size lines given as cells[x + size * y] (0 empty, 1 first
// player, 2 second), so that isForbidden(x, y) judges it: for programs that
// judge positions without searching them (the board).
void loadRenjuBoard(const int32_t* cells, int32_t size);
// Returns whether a first-player stone at (r, c) makes exactly five.
bool makesFive(int32_t r, int32_t c);
// Returns 0, 1 or 2: the fours a first-player stone at p makes on the line.
int32_t fourCountOnLine(const LineArray& line, int32_t p);
// Writes 0, 1 or 2 straight-four points of a three through p; returns how many.
int32_t threePointsOnLine(const LineArray& line, int32_t p, int32_t out[2]);
// Returns the number of directions holding a real three through (r, c).
int32_t countRealThrees(int32_t r, int32_t c);
