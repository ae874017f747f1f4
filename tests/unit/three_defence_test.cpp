#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AI/ThreeDefence.h"
#include "TestBoard.h"

namespace {

// A line of a 15 window from text: 'X' +1, 'O' -1, '#' off the board, else empty.
LineArray lineFrom(const char* text) {
    LineArray line;
    for (int32_t& cell : line.cell)
        cell = OffBoard;
    for (int k = 0; k < 15 && text[k] != '\0'; ++k) {
        const char ch = text[k];
        line.cell[k + 2] = ch == 'X' ? 1 : ch == 'O' ? -1 : ch == '#' ? OffBoard : 0;
    }
    return line;
}

struct ScanCase {
    const char* line;
    int p;
    bool exact;
    std::vector<int> expected;
};

TEST(ThreeDefenceTest, ScanLineForThree) {
    const ScanCase cases[] = {
        {".....XXX.......", 5, false, {4, 8}},    // open on both sides
        {".....XXX.......", 7, false, {4, 8}},    // found from the far stone as well
        {"...O.XXX.......", 5, false, {4, 8, 9}}, // only the right side open
        {"...#.XXX.......", 5, false, {4, 8, 9}}, // off-board cells are walls
        {".....XXX.O.....", 5, false, {3, 4, 8}}, // only the left side open
        {"..X..XXX.......", 5, false, {4, 8}},    // own stone beyond the end, no exact test
        {"..X..XXX.......", 5, true, {4, 8, 9}},  // ... closes that side under the exact test
        {".....XXX..X....", 5, true, {3, 4, 8}},  // the same on the right
        {".....XXX..X....", 5, false, {4, 8}},
        {"...O.XXX.O.....", 5, false, {}},        // closed on both sides
        {".....XX.X......", 5, false, {4, 7, 9}}, // split three, gap at w + 2
        {".....X.XX......", 5, false, {4, 6, 9}}, // split three, gap at w + 1
        {"...X.XX.X......", 5, false, {2, 4, 7}}, // the first window that gives positions wins
        {"...X.XX.X......", 5, true, {}},         // own stone beyond an end under the exact test
        {".....XX.X.X....", 5, true, {}},
        {"...X.XXX.......", 5, false, {}},           // X.XXX is a four, not a three
        {"XXX............", 2, false, {}},           // the line's start is a wall
        {"...........XXX.", 11, false, {9, 10, 14}}, // the line's end is a wall
        {".....OOO..X....", 5, true, {4, 8}}, // the other colour's stones do not count as own
        {"...............", 5, false, {}},    // no stone at the start point
    };
    resetRules();
    Window = SearchWindow{15, 0, 0};
    for (const ScanCase& test : cases) {
        SCOPED_TRACE(std::string(test.line) + " from " + std::to_string(test.p) +
                     (test.exact ? " exact" : ""));
        int32_t out[3] = {-1, -1, -1};
        const int32_t count = scanLineForThree(lineFrom(test.line), test.p, test.exact, out);
        EXPECT_EQ(std::vector<int>(out, out + count), test.expected);
    }
}

std::vector<int> defencesOf(const BoardGrid& grid, int r, int c, int v) {
    const int n = Window.windowSize;
    const DefencePoints points = findThreeDefences(grid, r + n * c, v);
    return std::vector<int>(points.point, points.point + points.count);
}

// WindowIndex of (r, c) in a 15 window.
int at(int r, int c) {
    return r + 15 * c;
}

struct BoardCase {
    const char* name;
    int rule;
    std::vector<const char*> rows; // rows 0.. of a 15 window
    int v;
    std::vector<int> expected; // for the threat point (7, 7)
};

TEST(ThreeDefenceTest, FindThreeDefencesAroundThePoint) {
    const char* empty = "";
    const BoardCase cases[] = {
        // The row's neighbour at the higher column is scanned and finds nothing;
        // the three through the lower neighbour is never looked at, the column's is.
        {"both row neighbours, then the column",
         0,
         {empty, empty, empty, empty, empty, empty, empty, "...XX.X.X", ".......X", ".......X",
          ".......X"},
         1,
         {at(7, 7), at(11, 7)}},
        {"both row neighbours and nothing else",
         0,
         {empty, empty, empty, empty, empty, empty, empty, "...XX.X.X"},
         1,
         {}},
        {"only the lower row neighbour",
         0,
         {empty, empty, empty, empty, empty, empty, empty, "...XX.X"},
         1,
         {at(7, 2), at(7, 5), at(7, 7)}},
        // Line 3 runs up and to the right from column 0.
        {"row + column line",
         0,
         {empty, empty, empty, empty, "..........X", ".........X", "........X"},
         1,
         {at(7, 7), at(3, 11)}},
        // Line 4 runs from the highest column down, so its positions grow up and to the left.
        {"row - column line",
         0,
         {empty, empty, empty, empty, "....X", ".....X", "......X", empty, "........O"},
         1,
         {at(7, 7), at(3, 3), at(2, 2)}},
        {"own stone past the end, free style",
         0,
         {empty, empty, empty, empty, empty, empty, empty, "........XXX..X"},
         1,
         {at(7, 7), at(7, 11)}},
        {"own stone past the end, renju first player",
         2,
         {empty, empty, empty, empty, empty, empty, empty, "........XXX..X"},
         1,
         {at(7, 6), at(7, 7), at(7, 11)}},
        {"own stone past the end, renju second player",
         2,
         {empty, empty, empty, empty, empty, empty, empty, "........OOO..O"},
         -1,
         {at(7, 7), at(7, 11)}},
        {"own stone past the end, exactly five second player",
         1,
         {empty, empty, empty, empty, empty, empty, empty, "........OOO..O"},
         -1,
         {at(7, 6), at(7, 7), at(7, 11)}},
        {"no stone of the colour beside the point",
         0,
         {empty, empty, empty, empty, empty, empty, empty, "........OOO"},
         1,
         {}},
    };
    for (const BoardCase& test : cases) {
        SCOPED_TRACE(test.name);
        setRule(test.rule);
        BoardGrid grid = emptyGrid(15);
        for (size_t r = 0; r < test.rows.size(); ++r) {
            for (int c = 0; test.rows[r][c] != '\0'; ++c) {
                const char ch = test.rows[r][c];
                grid.cells[r * GridStride + c] = ch == 'X' ? 1 : ch == 'O' ? -1 : 0;
            }
        }
        EXPECT_EQ(defencesOf(grid, 7, 7, test.v), test.expected);
    }
    resetRules();
}

} // namespace
