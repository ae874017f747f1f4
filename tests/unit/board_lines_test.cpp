#include <gtest/gtest.h>

#include <random>

#include "AI/BoardLines.h"
#include "AI/PatternTable.h"
#include "TestBoard.h"

namespace {

// Reading a point's pattern straight from the grid must agree with classifying
// the whole line that fillLine copies, for either colour on the point, at
// every point and direction: on windows of every shape of edge, under every
// rule, with sparse to crowded stones (long runs of one colour included), and
// with stones outside the window that must not be seen.
TEST(BoardLinesTest, GridReadingMatchesTheFilledLine) {
    std::mt19937 rng(4242);
    for (int n : {5, 6, 9, 14, 15, 19, 20}) {
        for (int rule = 0; rule < 3; ++rule) {
            for (int density : {10, 40, 75}) {
                SCOPED_TRACE("n " + std::to_string(n) + " rule " + std::to_string(rule) +
                             " density " + std::to_string(density));
                setRule(rule);
                BoardGrid grid = emptyGrid(n);
                // One colour is favoured so that runs past five appear.
                for (int r = 0; r < GridStride; ++r) {
                    for (int c = 0; c < GridStride; ++c) {
                        const int draw = static_cast<int>(rng() % 100);
                        const int v = draw >= density ? 0 : draw % 3 == 0 ? -1 : 1;
                        // Outside the window only stones, which a reading past the edge would take.
                        grid.cells[r * GridStride + c] =
                            (r < n && c < n) ? v : (draw % 2 == 0 ? 1 : -1);
                    }
                }
                for (int r = 0; r < n; ++r) {
                    for (int c = 0; c < n; ++c) {
                        const int32_t held = grid.cells[r * GridStride + c];
                        for (int d = 0; d < 4; ++d) {
                            for (int s : {1, -1}) {
                                LineArray line;
                                grid.cells[r * GridStride + c] = s;
                                const int32_t p = fillLine(grid, r, c, d, n, line);
                                const LinePattern expected = classifyLine(line, p);
                                grid.cells[r * GridStride + c] = held;
                                ASSERT_EQ(classifyInGrid(grid, r, c, d, n, s), expected)
                                    << r << "," << c << " d" << d << " colour " << s;
                            }
                        }
                    }
                }
            }
        }
    }
    resetRules();
}

} // namespace
