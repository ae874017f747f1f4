/*
 * Checks which points are denied to the first player under renju, and the line counts behind that
 * answer. Board tests lay stones on a grid, let buildThreatLines turn it into the global
 * ThreatLines, and only then ask isForbidden, countRealThrees or makesFive, which take coordinates
 * and no grid. A changed grid must therefore be built again before the next question. The last
 * test skips the board and hands single lines straight to the counting functions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AI/Forbidden.h"
#include "AI/ThreatLines.h"
#include "TestBoard.h"

namespace {

struct Point {
    int r, c;
};

struct ForbiddenCase {
    const char* name;
    int n;
    std::vector<Point> first;  // +1 stones
    std::vector<Point> second; // -1 stones
    Point tested;
    int renju;
    // Result of isForbidden: 0 for allowed, 1 for a double three, 2 for a double four, 3 for an
    // overline.
    int expected;
};

// The lists must not share a point: the second would overwrite the first's stone while stoneCount
// still counted both.
BoardGrid gridWith(int n, const std::vector<Point>& first, const std::vector<Point>& second) {
    BoardGrid grid = emptyGrid(n);
    for (Point p : first)
        grid.cells[p.r * GridStride + p.c] = 1;
    for (Point p : second)
        grid.cells[p.r * GridStride + p.c] = -1;
    grid.stoneCount = static_cast<int32_t>(first.size() + second.size());
    return grid;
}

const std::vector<Point> RowAndColumnThrees = {{7, 4}, {7, 5}, {7, 6}, {4, 7}, {5, 7}, {6, 7}};

// A three counts only if some point turns it into a straight four and that point is itself
// playable. In the overline-point case (7, 3) blocks the left, leaving (7, 8) for the row three;
// but column 8 holds rows 3 to 6 and 8, so a stone there makes six. Only the column three remains,
// hence 0.
const ForbiddenCase Cases[] = {
    {"four in the row and four in the column", 15, RowAndColumnThrees, {}, {7, 7}, 1, 2},
    {"the same without renju", 15, RowAndColumnThrees, {}, {7, 7}, 0, 0},
    {"two fours in one row", 15, {{7, 3}, {7, 5}, {7, 6}, {7, 9}}, {}, {7, 7}, 1, 2},
    {"two open threes", 15, {{7, 5}, {7, 6}, {5, 7}, {6, 7}}, {}, {7, 7}, 1, 1},
    {"exactly five outranks the double four",
     15,
     {{7, 3}, {7, 4}, {7, 5}, {7, 6}, {4, 7}, {5, 7}, {6, 7}},
     {},
     {7, 7},
     1,
     0},
    {"overline", 15, {{7, 2}, {7, 3}, {7, 4}, {7, 6}, {7, 7}}, {}, {7, 5}, 1, 3},
    {"second player's shapes", 15, {}, RowAndColumnThrees, {7, 7}, 1, 0},
    {"point holding a second-player stone", 15, RowAndColumnThrees, {{7, 7}}, {7, 7}, 1, 0},
    {"three open to the right only still counts",
     15,
     {{7, 5}, {7, 6}, {5, 7}, {6, 7}},
     {{7, 3}},
     {7, 7},
     1,
     1},
    {"three whose only straight-four point is an overline point",
     15,
     {{7, 5}, {7, 6}, {5, 7}, {6, 7}, {3, 8}, {4, 8}, {5, 8}, {6, 8}, {8, 8}},
     {{7, 3}},
     {7, 7},
     1,
     0},
    {"wall stops the left straight four", 15, {{0, 1}, {0, 2}}, {}, {0, 3}, 1, 0},
    {"split double four on a 20-wide row",
     20,
     {{7, 10}, {7, 12}, {7, 13}, {7, 16}},
     {},
     {7, 14},
     1,
     2},
    {"tested stone already standing",
     15,
     {{7, 5}, {7, 6}, {5, 7}, {6, 7}, {7, 7}},
     {},
     {7, 7},
     1,
     1},
};

TEST(ForbiddenTest, ForbiddenPointTable) {
    for (const ForbiddenCase& tc : Cases) {
        SCOPED_TRACE(tc.name);
        resetRules();
        Settings.renju = tc.renju;
        BoardGrid grid = gridWith(tc.n, tc.first, tc.second);
        buildThreatLines(grid);
        EXPECT_EQ(isForbidden(tc.tested.r, tc.tested.c), tc.expected);
        // Every stone placed for the test, nested ones included, is gone again.
        static ThreatLineViews after;
        // Copied before the rebuild, which overwrites the global with lines made from the
        // unchanged grid.
        after = ThreatLines;
        buildThreatLines(grid);
        EXPECT_EQ(std::memcmp(&after, &ThreatLines, sizeof after), 0);
    }
    resetRules();
}

TEST(ForbiddenTest, RealThreesAndFives) {
    resetRules();
    Settings.renju = 1;
    BoardGrid grid = gridWith(15, {{7, 5}, {7, 6}, {5, 7}, {6, 7}, {7, 7}}, {});
    buildThreatLines(grid);
    EXPECT_EQ(countRealThrees(7, 7), 2);

    // Column 0 is the edge, so a four on columns 0 to 3 is closed; columns 1 to 4 still have both
    // ends free.
    grid = gridWith(15, {{0, 1}, {0, 2}, {0, 3}}, {});
    buildThreatLines(grid);
    EXPECT_EQ(countRealThrees(0, 3), 1);

    // The overline point spoils the row three; the column three stays real.
    grid = gridWith(
        15, {{7, 5}, {7, 6}, {7, 7}, {5, 7}, {6, 7}, {3, 8}, {4, 8}, {5, 8}, {6, 8}, {8, 8}},
        {{7, 3}});
    buildThreatLines(grid);
    EXPECT_EQ(countRealThrees(7, 7), 1);

    grid = gridWith(15, {{7, 3}, {7, 4}, {7, 5}, {7, 6}}, {});
    buildThreatLines(grid);
    EXPECT_TRUE(makesFive(7, 7));
    // Asking about a five must leave the empty point empty.
    EXPECT_EQ(threatCell(7, 7), 0);
    EXPECT_TRUE(makesFive(7, 2));
    grid = gridWith(15, {{7, 3}, {7, 4}, {7, 5}, {7, 6}, {7, 8}}, {});
    buildThreatLines(grid);
    EXPECT_FALSE(makesFive(7, 7)); // six in a row is no five
    resetRules();
}

TEST(ForbiddenTest, LineShapes) {
    Window = SearchWindow{15, 0, 0};
    // Position k is stored at index k + 2, so off-board cells precede position 0; a negative
    // opponent means no opposing stone.
    auto line = [](std::initializer_list<int> stones, int opponent) {
        LineArray l;
        for (int32_t& cell : l.cell)
            cell = OffBoard;
        for (int k = 0; k < 15; ++k)
            l.cell[k + 2] = 0;
        for (int k : stones)
            l.cell[k + 2] = 1;
        if (opponent >= 0) l.cell[opponent + 2] = -1;
        return l;
    };
    int32_t out[2] = {-7, -7};
    // Straight-four points of a three in a row: the right end first.
    ASSERT_EQ(threePointsOnLine(line({5, 6, 7}, -1), 7, out), 2);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 4);
    // Only the gap works: 6 gives 5 to 8 with 4 and 9 free.
    ASSERT_EQ(threePointsOnLine(line({5, 7, 8}, -1), 5, out), 1);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(threePointsOnLine(line({5, 7, 8}, 4), 5, out), 0);
    ASSERT_EQ(threePointsOnLine(line({5, 6, 7}, 3), 6, out), 1);
    EXPECT_EQ(out[0], 8);

    EXPECT_EQ(fourCountOnLine(line({3, 5, 6, 7, 9}, -1), 7), 2);
    EXPECT_EQ(fourCountOnLine(line({3, 5, 6, 7, 9, 10}, -1), 7), 1); // the second four would be six
    // Filling 4 gives 2 to 6 and filling 7 gives 5 to 9; both fives contain stone 5.
    EXPECT_EQ(fourCountOnLine(line({2, 3, 5, 6, 8, 9}, -1), 5), 2);
    EXPECT_EQ(fourCountOnLine(line({2, 3, 5, 6, 8, 9}, -1), 2),
              1); // the stone is outside the second four
    EXPECT_EQ(fourCountOnLine(line({2, 3, 4, 6, 8, 9, 10}, -1), 6), 2);
    EXPECT_EQ(fourCountOnLine(line({2, 3, 4, 6, 8, 9, 10}, -1), 3), 1);
    // Both 3 and 8 complete a five, yet an open four counts once.
    EXPECT_EQ(fourCountOnLine(line({4, 5, 6, 7}, -1), 5), 1);
    EXPECT_EQ(fourCountOnLine(line({3, 4, 5, 6, 7}, -1), 5), 0);
}

} // namespace
