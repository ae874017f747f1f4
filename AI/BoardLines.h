// The four lines through a point of the window, as LineArrays.
// Directions: 0 the row (points (r, k)), 1 the column ((k, c)),
// 2 row + column constant ((r + c - k, k)), 3 row - column constant
// ((r - c + n - 1 - k, n - 1 - k)).
#pragma once
#include <cstdint>

#include "AI/PatternTable.h"
#include "protocol/GameRecord.h"

// Returns the position of (r, c) on its line of direction d in a window of side n.
inline int32_t linePosition(int32_t r, int32_t c, int32_t d, int32_t n) {
    switch (d) {
    case 0:
        return c;
    case 1:
        return r;
    case 2:
        return c;
    default:
        return n - 1 - c;
    }
}

// Returns through row/col the point at position k of the line of direction d through (r, c).
inline void linePoint(int32_t r, int32_t c, int32_t d, int32_t k, int32_t n, int32_t& row,
                      int32_t& col) {
    switch (d) {
    case 0:
        row = r;
        col = k;
        break;
    case 1:
        row = k;
        col = c;
        break;
    case 2:
        row = r + c - k;
        col = k;
        break;
    default:
        row = r - c + n - 1 - k;
        col = n - 1 - k;
        break;
    }
}

// Fills the line of direction d through (r, c) from the grid's n x n block and
// returns the position of (r, c) on it.
int32_t fillLine(const BoardGrid& grid, int32_t r, int32_t c, int32_t d, int32_t n,
                 LineArray& line);

// The line of direction d through a point, seen in the grid itself: the index
// step toward higher line positions and how many window cells lie ahead of the
// point and behind it.
struct LineSteps {
    int32_t step;
    int32_t ahead;
    int32_t behind;
};

inline int32_t smaller(int32_t a, int32_t b) {
    return a < b ? a : b;
}

// Returns how the line of direction d runs through (r, c) in a window of side n.
inline LineSteps lineSteps(int32_t r, int32_t c, int32_t d, int32_t n) {
    switch (d) {
    case 0:
        return {1, n - 1 - c, c};
    case 1:
        return {GridStride, n - 1 - r, r};
    case 2:
        return {1 - GridStride, smaller(r, n - 1 - c), smaller(n - 1 - r, c)};
    default:
        return {-1 - GridStride, smaller(r, c), smaller(n - 1 - r, n - 1 - c)};
    }
}

// Returns the pattern of a stone of colour s at (r, c) in direction d, whatever
// the point holds: the same as classifyLine on fillLine's line with s on the
// point, read from the grid without copying the line.
inline LinePattern classifyInGrid(const BoardGrid& grid, int32_t r, int32_t c, int32_t d, int32_t n,
                                  int32_t s) {
    const LineSteps line = lineSteps(r, c, d, n);
    return classifySpans(&grid.cells[r * GridStride + c], line.step, line.ahead, line.behind, s);
}
