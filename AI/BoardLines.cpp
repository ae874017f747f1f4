/*
 * Copies one window line into slots k + 2, with two OffBoard cells at each end; the returned
 * position leaves out that offset of 2.
 */
#include "AI/BoardLines.h"

int32_t fillLine(const BoardGrid& grid, int32_t r, int32_t c, int32_t d, int32_t n,
                 LineArray& line) {
    line.cell[0] = line.cell[1] = OffBoard;
    line.cell[n + 2] = line.cell[n + 3] = OffBoard;
    for (int32_t k = 0; k < n; ++k) {
        int32_t row, col;
        linePoint(r, c, d, k, n, row, col);
        // Diagonals can be shorter than n: through (0, 3) in direction 2, k = 5 gives row -2, so
        // OffBoard.
        bool inside = row >= 0 && row < n && col >= 0 && col < n;
        line.cell[k + 2] = inside ? grid.cells[row * GridStride + col] : OffBoard;
    }
    return linePosition(r, c, d, n);
}
