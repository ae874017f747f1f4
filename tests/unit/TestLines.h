// Line classification for unit tests, built by walking the grid along a line
// so that it does not share the engine's own line filling.
#pragma once
#include "AI/PatternTable.h"
#include "protocol/GameRecord.h"

// Steps along the lines of directions 0..3 (row, column, row + column
// constant, row - column constant).
constexpr int LineStep[4][2] = {{0, 1}, {1, 0}, {-1, 1}, {1, 1}};

inline bool insideWindow(int n, int r, int c) {
    return r >= 0 && r < n && c >= 0 && c < n;
}

// Returns the pattern of a stone of the colour at (r, c) in direction d, the
// point taken as holding that colour whatever the grid has there.
inline LinePattern freshCode(const BoardGrid& grid, int n, int r, int c, int d, int colour) {
    const int dr = LineStep[d][0];
    const int dc = LineStep[d][1];
    LineArray line;
    for (int32_t& cell : line.cell)
        cell = OffBoard;
    int before = 0;
    while (insideWindow(n, r - (before + 1) * dr, c - (before + 1) * dc))
        ++before;
    int j = 0;
    for (int rr = r - before * dr, cc = c - before * dc; insideWindow(n, rr, cc);
         rr += dr, cc += dc, ++j) {
        line.cell[2 + j] = (rr == r && cc == c) ? colour : grid.cells[rr * GridStride + cc];
    }
    return classifyLine(line, before);
}
