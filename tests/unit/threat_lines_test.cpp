/*
 * Checks how fours, open fours and five-completing points are found along board lines, from one
 * hand-made line up to the whole window. The line tests pass a LineArray directly to
 * lineFivePoints. The others load a grid into the global ThreatLines with buildThreatLines and
 * then query those views; fourReply, makesOpenFour and fivePoints take no grid, so a changed grid
 * must be built again first. Window and Settings are global too, so tests that change the rules
 * call resetRules before they end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "AI/BoardLines.h"
#include "AI/ThreatLines.h"
#include "TestBoard.h"
#include "protocol/Random.h"

namespace {

// A line of a 15-wide window: own stones, opponent stones, the tested
// position, the exact-five setting and the expected positions in order.
struct LineCase {
    const char* name;
    int own[8];
    int ownCount;
    // Position of a single opponent stone, or -1 for none; 0 is a real position, as in the
    // opponent wall cases.
    int opponent;
    int p;
    bool exact;
    // Compared in order. Slots past expectedCount are zero filler and are not compared, since 0 is
    // also a valid answer.
    int expected[2];
    int expectedCount;
};

LineArray makeLine(int n, const int* own, int ownCount, int opponent) {
    LineArray line;
    for (int32_t& cell : line.cell)
        cell = OffBoard;
    // Position k sits in cell k + 2, which leaves two OffBoard cells before the line and at least
    // two after it, so a scan that looks past an end meets a wall.
    for (int k = 0; k < n; ++k)
        line.cell[k + 2] = 0;
    for (int i = 0; i < ownCount; ++i)
        line.cell[own[i] + 2] = 1;
    if (opponent >= 0) line.cell[opponent + 2] = -1;
    return line;
}

// A completed five must contain p: with stones 2, 4, 5, 6, 8, the stone at 5 gets 7 (five 4-8) and
// 3 (five 2-6), while the stone at 2 gets only 3. Exact five refuses longer rows: with 0, 2, 3, 4,
// 5, filling 1 would join six stones, so 6 is the answer, whereas free style reports 1 alone
// although 6 would also complete a five.
const LineCase LineCases[] = {
    {"straight four, free", {2, 3, 4, 5}, 4, -1, 4, false, {6, 1}, 2},
    {"straight four, exact", {2, 3, 4, 5}, 4, -1, 4, true, {1, 6}, 2},
    {"open left end at the wall's neighbour", {1, 2, 3, 4}, 4, -1, 1, false, {5, 0}, 2},
    {"wall closes the left side", {0, 1, 2, 3}, 4, -1, 0, false, {4}, 1},
    {"wall closes the left side, exact", {0, 1, 2, 3}, 4, -1, 0, true, {4}, 1},
    {"broken four shared by the stone", {2, 4, 5, 6, 8}, 5, -1, 5, false, {7, 3}, 2},
    {"broken four not shared by the stone", {2, 4, 5, 6, 8}, 5, -1, 2, false, {3}, 1},
    {"gap in the middle, second four", {2, 3, 5, 6, 8, 9}, 6, -1, 5, false, {7, 4}, 2},
    {"gap third, second four", {2, 3, 4, 6, 8, 9, 10}, 7, -1, 6, false, {7, 5}, 2},
    {"gap third, exact spoils the second four", {2, 3, 4, 6, 8, 9, 10, 11}, 8, -1, 6, true, {5}, 1},
    {"gap third, free keeps the second four",
     {2, 3, 4, 6, 8, 9, 10, 11},
     8,
     -1,
     6,
     false,
     {7, 5},
     2},
    {"first window decides, free", {0, 2, 3, 4, 5}, 5, -1, 3, false, {1}, 1},
    {"first window decides, exact", {0, 2, 3, 4, 5}, 5, -1, 3, true, {6}, 1},
    {"opponent wall, free", {2, 3, 4, 5, 7}, 5, 0, 3, false, {6, 1}, 2},
    {"opponent wall, exact refuses six", {2, 3, 4, 5, 7}, 5, 0, 3, true, {1}, 1},
    {"exact refuses the open end beside an own stone", {1, 2, 3, 4, 6}, 5, -1, 2, true, {0}, 1},
    {"three only", {4, 5, 6}, 3, -1, 5, false, {0}, 0},
    {"empty position", {4, 5, 6, 7}, 4, -1, 8, false, {0}, 0},
    {"opponent inside the window", {4, 5, 7, 8}, 4, 6, 5, false, {0}, 0},
    {"right end at the last position", {10, 11, 12, 13}, 4, 9, 13, false, {14}, 1},
};

TEST(ThreatLinesTest, LineFivePointsTable) {
    Window = SearchWindow{15, 0, 0};
    for (const LineCase& tc : LineCases) {
        SCOPED_TRACE(tc.name);
        LineArray line = makeLine(15, tc.own, tc.ownCount, tc.opponent);
        int32_t out[2] = {-7, -7};
        ASSERT_EQ(lineFivePoints(line, tc.p, tc.exact, out), tc.expectedCount);
        for (int i = 0; i < tc.expectedCount; ++i)
            EXPECT_EQ(out[i], tc.expected[i]) << "position " << i;
    }
}

// The colour is no argument, so it has to come from the stone at p. The mirrored straight four
// must give the same points in the same order as its +1 twin in LineCases.
TEST(ThreatLinesTest, LineFivePointsOfTheSecondColour) {
    Window = SearchWindow{15, 0, 0};
    LineArray line = makeLine(15, nullptr, 0, -1);
    for (int k : {2, 3, 4, 5})
        line.cell[k + 2] = -1;
    int32_t out[2];
    ASSERT_EQ(lineFivePoints(line, 3, false, out), 2);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[1], 1);
}

// Fills a grid of side n with a reproducible scatter of stones.
BoardGrid scatterGrid(int n) {
    BoardGrid grid = emptyGrid(n);
    // Seeding on each call makes the grid depend on n alone, whatever drew numbers before.
    seedRandom(RandomSeed);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // Remainders 0 and 1 become the two colours and the rest stay empty, so roughly two
            // cells in five hold a stone.
            int draw = drawRandom() % 5;
            grid.cells[r * GridStride + c] = draw == 0 ? 1 : draw == 1 ? -1 : 0;
        }
    return grid;
}

TEST(ThreatLinesTest, ViewsGiveTheSameLinesAsTheGrid) {
    for (int n : {5, 15, 20}) {
        SCOPED_TRACE(n);
        BoardGrid grid = scatterGrid(n);
        buildThreatLines(grid);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                ASSERT_EQ(threatCell(r, c), grid.cells[r * GridStride + c]);
                for (int d = 0; d < 4; ++d) {
                    LineArray fromGrid, fromViews;
                    int32_t p = fillLine(grid, r, c, d, n, fromGrid);
                    ASSERT_EQ(copyThreatLine(r, c, d, fromViews), p);
                    // The n + 4 cells include two beyond each end of the window, so the walls are
                    // compared as well as the stones.
                    for (int k = 0; k < n + 4; ++k)
                        ASSERT_EQ(fromViews.cell[k], fromGrid.cell[k])
                            << r << "," << c << " d" << d << " k" << k;
                }
            }
    }
}

TEST(ThreatLinesTest, PlaceAndRemoveTouchAllFourViews) {
    for (int n : {5, 15, 20}) {
        SCOPED_TRACE(n);
        BoardGrid grid = scatterGrid(n);
        // Here r + c = n - 1, the full-length diagonal, while the r - c diagonal has only three
        // points, so one stone tests both a long and a short line.
        const int r = n - 2, c = 1;
        // The scatter may have put a stone here; the point must be empty for the place and remove
        // steps to be a true round trip.
        grid.cells[r * GridStride + c] = 0;
        buildThreatLines(grid);
        placeThreatStone(r, c, -1);
        static ThreatLineViews placed;
        // The next build overwrites ThreatLines, so the incrementally updated views are copied
        // first and then compared with a full rebuild.
        placed = ThreatLines;
        grid.cells[r * GridStride + c] = -1;
        buildThreatLines(grid);
        EXPECT_EQ(std::memcmp(&placed, &ThreatLines, sizeof placed), 0);
        removeThreatStone(r, c);
        grid.cells[r * GridStride + c] = 0;
        static ThreatLineViews removed;
        removed = ThreatLines;
        buildThreatLines(grid);
        EXPECT_EQ(std::memcmp(&removed, &ThreatLines, sizeof removed), 0);
    }
}

// WindowIndex of (r, c) in a 15-wide window.
int at15(int r, int c) {
    // Column-major, unlike the row-major grid.cells: (7, 8) gives 7 + 15 * 8 = 127.
    return r + 15 * c;
}

TEST(ThreatLinesTest, FourReplyFlagsAndDirections) {
    resetRules();
    struct Case {
        const char* name;
        BoardGrid grid;
        int r, c;
        // The completing point plus SingleFourFlag for one such point or MultiFourFlag for
        // several, and 0 for no four. With several, the point is the first one found: the row's
        // (7, 8) comes before the column's (8, 7).
        int expected;
    } cases[] = {
        {"closed row four", gridFromRows(15, {"", "", "", "", "", "", "", "...OXXXX"}), 7, 5,
         at15(7, 8) + SingleFourFlag},
        {"row four and column four",
         gridFromRows(15, {"", "", "", ".......O", ".......X", ".......X", ".......X", "...OXXXX"}),
         7, 7, at15(7, 8) + MultiFourFlag},
        {"straight four on a column",
         gridFromRows(15, {"", "", "", "", "....X", "....X", "....X", "....X"}), 5, 4,
         at15(8, 4) + MultiFourFlag},
        {"row + column diagonal",
         gridFromRows(15, {"", "", "............O", "...........X", "..........X", ".........X",
                           "........X"}),
         4, 10, at15(7, 7) + SingleFourFlag},
        {"row - column diagonal, open",
         gridFromRows(15, {"", "", "", "", "....X", ".....X", "......X", ".......X"}), 5, 5,
         at15(3, 3) + MultiFourFlag},
        {"no four", gridFromRows(15, {"", "", "", "", "", "", "", "...OXXX"}), 7, 5, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Window = SearchWindow{15, 0, 0};
        buildThreatLines(tc.grid);
        EXPECT_EQ(fourReply(tc.r, tc.c), tc.expected);
    }
    // Exact five turns the order of the straight four's ends around.
    BoardGrid grid = gridFromRows(15, {"", "", "", "", "....X", ".....X", "......X", ".......X"});
    Settings.exactFive = 1;
    buildThreatLines(grid);
    EXPECT_EQ(fourReply(5, 5), at15(8, 8) + MultiFourFlag);
    resetRules();
}

TEST(ThreatLinesTest, MakesOpenFourHonoursEndsAndExactFive) {
    struct Case {
        const char* name;
        const char* row;
        // Placed as row 7 of the window. In "..X.XXXX" the ends are 3 and 8; filling 3 joins
        // columns 2 to 7 into six, which counts as a win in free style but not under exact five.
        int c;
        int exactFive;
        bool expected;
    } cases[] = {
        {"open four", "....XXXX", 5, 0, true},
        {"closed on the left", "...OXXXX", 5, 0, false},
        {"stone beyond the end, free", "..X.XXXX", 5, 0, true},
        {"stone beyond the end, exact", "..X.XXXX", 5, 1, false},
        {"against the wall", "XXXX.", 1, 0, false},
        {"three is no four", "....XXX.", 5, 0, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        resetRules();
        // Must follow resetRules, which would otherwise undo the setting.
        Settings.exactFive = tc.exactFive;
        BoardGrid grid = gridFromRows(15, {"", "", "", "", "", "", "", tc.row});
        buildThreatLines(grid);
        EXPECT_EQ(makesOpenFour(7, tc.c), tc.expected);
    }
    resetRules();
}

TEST(ThreatLinesTest, FivePointsOverTheWindow) {
    resetRules();
    // Two separate fours: the second one found in row-major order is reported with both flags.
    BoardGrid grid = gridFromRows(15, {"", "", "OXXXX", "", "", "", "", "", "", "", "OXXXX"});
    buildThreatLines(grid);
    // Both flags together mark separate fours; a straight four carries MultiFourFlag alone, as the
    // last case shows.
    EXPECT_EQ(fivePoints(1), at15(10, 5) + SingleFourFlag + MultiFourFlag);
    EXPECT_EQ(fivePoints(-1), 0);

    // One four met through each of its stones is still one point.
    grid = gridFromRows(15, {"", "", "OXXXX"});
    buildThreatLines(grid);
    EXPECT_EQ(fivePoints(1), at15(2, 5) + SingleFourFlag);

    // A straight four answers at once with its first end.
    grid = gridFromRows(15, {"", "", ".OOOO."});
    buildThreatLines(grid);
    // Columns 0 and 5 both complete the five; the higher one is reported, matching the free-style
    // order in LineCases.
    EXPECT_EQ(fivePoints(-1), at15(2, 5) + MultiFourFlag);
}

} // namespace
