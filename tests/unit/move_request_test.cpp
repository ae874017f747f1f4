/*
 * Checks how a move request is prepared and answered: the square window a search covers, the time
 * budget for the move, and the point finally returned. The first two tests call the helpers
 * directly, while the last two run computeMove() and look at the globals it leaves behind.
 * Settings, Record and Window are shared global state, so each test that changes Settings saves it
 * first and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "AI/MoveRequest.h"
#include "AI/SearchControl.h"
#include "protocol/GameRecord.h"
#include "protocol/Settings.h"

namespace {

struct Point {
    int x, y;
};

// Stones are stored in the order given, each as the single index x + GridStride * y. The stride
// stays the same for every board size, so an index does not depend on boardSize.
GameRecord recordOf(int boardSize, const std::vector<Point>& stones) {
    GameRecord record = {};
    record.boardSize = boardSize;
    for (const Point& p : stones)
        record.moves[record.moveCount++] = p.x + GridStride * p.y;
    return record;
}

struct WindowCase {
    const char* name;
    int boardSize;
    std::vector<Point> stones;
    // Expected values are in the order windowSize, xOffset, yOffset.
    SearchWindow expected;
};

// The expected windows reach four points past the outermost stones, cut at the board edge, and
// then the shorter side grows to match the longer. Stones (7,7) and (7,10) give x 3..11 and y
// 3..14; x lacks three columns and takes them low, high, low, ending at 1..12, hence {12, 1, 3}.
TEST(StoneWindowTest, SquaresTheWidenedBoxAlternatingEnds) {
    const std::vector<WindowCase> cases = {
        {"one stone, already square", 15, {{7, 7}}, {9, 3, 3}},
        {"x grows low, high, low", 15, {{7, 7}, {7, 10}}, {12, 1, 3}},
        {"mirror: y grows", 15, {{7, 7}, {10, 7}}, {12, 3, 1}},
        {"low edge: x grows only high", 15, {{0, 0}, {2, 5}}, {10, 0, 0}},
        {"high edge: x grows only low", 15, {{14, 14}, {13, 10}}, {9, 6, 6}},
        {"x grows low, then high", 15, {{7, 7}, {7, 10}, {8, 8}}, {12, 2, 3}},
        {"stones at opposite corners", 20, {{0, 0}, {19, 19}}, {20, 0, 0}},
        {"both sides cut at the edge", 5, {{2, 2}}, {5, 0, 0}},
        {"y grows, high end on even steps", 20, {{5, 0}, {9, 0}}, {13, 1, 0}},
    };
    for (const WindowCase& c : cases) {
        SearchWindow w = stoneWindow(recordOf(c.boardSize, c.stones), c.boardSize);
        EXPECT_EQ(w.windowSize, c.expected.windowSize) << c.name;
        EXPECT_EQ(w.xOffset, c.expected.xOffset) << c.name;
        EXPECT_EQ(w.yOffset, c.expected.yOffset) << c.name;
    }
}

// Expected values follow from the smaller of matchTime / 15 and turnTimeout, less 100. For
// {100000, 300} the shares are 6666 and 300, so 200 remains; for {-1000, 5000} the quotient is
// -66, giving -166.
TEST(FirstMoveBudgetTest, TakesTheSmallerShareLessTheMargin) {
    struct BudgetCase {
        int32_t matchTime, turnTimeout, expected;
    };
    const std::vector<BudgetCase> cases = {
        {30000000, 30000000, 1999900}, // no INFO at all
        {1500, 5000, 0},
        {100000, 300, 200},
        {0, 5000, -100},     // time_left 0
        {-1000, 5000, -166}, // division truncates toward zero
        {29, 5000, -99},
        {30000000, INT32_MIN, INT32_MIN}, // no overflow on an absurd limit
    };
    EngineSettings saved = Settings;
    for (const BudgetCase& c : cases) {
        Settings.matchTime = c.matchTime;
        Settings.turnTimeout = c.turnTimeout;
        EXPECT_EQ(firstMoveBudget(), c.expected) << c.matchTime << " " << c.turnTimeout;
    }
    // The checks above are EXPECT, which carries on after a failure, so this restore is still
    // reached.
    Settings = saved;
}

TEST(ComputeMoveTest, OpeningGoesToTheCentreAndSetsTheBudget) {
    EngineSettings saved = Settings;
    Settings.matchTime = 100000;
    Settings.turnTimeout = 300;
    const SearchWindow before = {7, 2, 3};
    for (int size : {5, 15, 16, 19, 20}) {
        Record = recordOf(size, {});
        Window = before;
        // A value no case expects, so a budget left from an earlier pass cannot satisfy the check
        // below.
        MoveBudget.store(-5);
        // With a stride of 20, equal coordinates x = y = size / 2 give the index 21 * (size / 2):
        // 147 for size 15, 168 for size 16.
        EXPECT_EQ(computeMove(), (size / 2) * 21) << size;
        EXPECT_EQ(MoveBudget.load(), 200) << size;
        // The opening is no search: the window of the last search stays.
        EXPECT_EQ(Window.windowSize, before.windowSize);
        EXPECT_EQ(Window.xOffset, before.xOffset);
    }
    Settings = saved;
}

TEST(ComputeMoveTest, SearchedMoveIsAnEmptyPointOfItsWindow) {
    EngineSettings saved = Settings;
    Settings.matchTime = 100000;
    Settings.turnTimeout = 300;
    struct RequestCase {
        int32_t wholeBoard;
        SearchWindow expected;
    };
    // With wholeBoard set the window is the full board; otherwise it is the one stoneWindow gives
    // for these two stones.
    for (const RequestCase& c : {RequestCase{1, {15, 0, 0}}, RequestCase{0, {12, 1, 3}}}) {
        Settings.wholeBoard = c.wholeBoard;
        Record = recordOf(15, {{7, 7}, {7, 10}});
        CellIndex p = computeMove();
        EXPECT_EQ(Record.moveCount, 2) << "the record is not changed";
        EXPECT_EQ(Window.windowSize, c.expected.windowSize);
        EXPECT_EQ(Window.xOffset, c.expected.xOffset);
        EXPECT_EQ(Window.yOffset, c.expected.yOffset);
        // Undoes the index packing, so that each coordinate can be held against the window's
        // half-open range.
        int x = p % GridStride;
        int y = p / GridStride;
        EXPECT_GE(x, c.expected.xOffset);
        EXPECT_LT(x, c.expected.xOffset + c.expected.windowSize);
        EXPECT_GE(y, c.expected.yOffset);
        EXPECT_LT(y, c.expected.yOffset + c.expected.windowSize);
        // Neither of the two occupied points may be returned.
        EXPECT_NE(p, 7 + 20 * 7);
        EXPECT_NE(p, 7 + 20 * 10);
    }
    Record = GameRecord{};
    Settings = saved;
}

} // namespace
