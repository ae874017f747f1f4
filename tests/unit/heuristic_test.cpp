/*
 * Checks the move picker, which scores empty points for the side to move and breaks ties for the
 * best score with a random number. The tests work out the tied points in index order, then predict
 * the move as the entry at the drawn number modulo the list's length. Seeding again before the
 * call makes that prediction hold, and a draw after the call shows how many numbers were consumed.
 * Rules and generator are shared state, so each test resets the rules before scoring, and renju is
 * switched on only after that.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AI/Heuristic.h"
#include "AI/PatternTable.h"
#include "TestBoard.h"
#include "protocol/Random.h"

namespace {

// Rows run fastest, so the order is column by column: on a 15-wide window (7, 4) is 7 + 15 * 4 =
// 67. The inverse is r = i % n and c = i / n.
int32_t windowIndex(int32_t r, int32_t c, int32_t n) {
    return r + n * c;
}

// Returns the best non-negative score of the grid's empty points and, through
// `points`, every point that has it in WindowIndex order.
int32_t bestPoints(BoardGrid& grid, std::vector<int32_t>& points) {
    const int32_t n = Window.windowSize;
    // Starting at 0 keeps negative scores out; if every empty point scores below 0, the result is
    // 0 with an empty list.
    int32_t best = 0;
    points.clear();
    for (int32_t i = 0; i < n * n; ++i) {
        const int32_t r = i % n, c = i / n;
        if (grid.cells[r * GridStride + c] != 0) continue;
        const int32_t s = scorePoint(grid, r, c, sideToMove(grid));
        if (s > best) {
            best = s;
            points.clear();
        }
        // After a new best was stored above, s equals best, so this line adds the new leader as
        // well as later ties.
        if (s >= best) points.push_back(i);
    }
    return best;
}

// Returns the first number that the generator gives after seeding with `seed`.
int32_t firstDraw(uint32_t seed) {
    // This leaves the generator one number ahead, so callers seed again before they test a move.
    seedRandom(seed);
    return drawRandom();
}

} // namespace

TEST(HeuristicTest, EmptyWindowTakesTheCentreWithoutDrawing) {
    resetRules();
    // The centre is n / 2 in both directions: 7 + 15 * 7 = 112 and 10 + 20 * 10 = 210.
    for (auto [n, centre] : {std::pair<int, int32_t>{15, 112}, {20, 210}}) {
        BoardGrid grid = emptyGrid(n);
        const int32_t expectedDraw = firstDraw(99);
        seedRandom(99);
        EXPECT_EQ(heuristicMove(grid), centre);
        // The first number after seeding is still to come only if heuristicMove took none.
        EXPECT_EQ(drawRandom(), expectedDraw) << "the generator was drawn";
    }
}

TEST(HeuristicTest, LoneStoneTiesSixteenPointsAndDrawsOnce) {
    resetRules();
    BoardGrid grid = emptyGrid(15);
    grid.cells[7 * GridStride + 7] = 1;
    grid.stoneCount = 1;
    const BoardGrid before = grid;

    // These are the points two and three steps from the stone in all eight directions. They must
    // stay sorted by column, then row, because the drawn number selects by position in this list.
    const int32_t listed[16][2] = {{4, 4}, {7, 4},  {10, 4}, {5, 5},  {7, 5}, {9, 5},
                                   {4, 7}, {5, 7},  {9, 7},  {10, 7}, {5, 9}, {7, 9},
                                   {9, 9}, {4, 10}, {7, 10}, {10, 10}};
    std::vector<int32_t> expected;
    for (const auto& rc : listed)
        expected.push_back(windowIndex(rc[0], rc[1], 15));
    std::vector<int32_t> points;
    EXPECT_EQ(bestPoints(grid, points), 25);
    EXPECT_EQ(points, expected);
    // The eight direct neighbours score 20, below the 25 of the listed points, so they never join
    // the tie.
    for (int32_t dr = -1; dr <= 1; ++dr) {
        for (int32_t dc = -1; dc <= 1; ++dc) {
            if (dr != 0 || dc != 0) {
                EXPECT_EQ(scorePoint(grid, 7 + dr, 7 + dc, -1), 20);
            }
        }
    }
    EXPECT_EQ(scorePoint(grid, 0, 0, -1), 0);
    EXPECT_EQ(scorePoint(grid, 14, 14, -1), 0);

    for (uint32_t seed : {1u, 7u, 1232356u, 4000000000u}) {
        seedRandom(seed);
        const int32_t x = drawRandom();
        // Kept to compare with the draw after the move: it matches only if the move used up
        // exactly the first number.
        const int32_t second = drawRandom();
        seedRandom(seed);
        EXPECT_EQ(heuristicMove(grid), expected[x % 16]) << "seed " << seed;
        EXPECT_EQ(drawRandom(), second) << "exactly one number is drawn";
    }
    EXPECT_EQ(std::memcmp(&grid, &before, sizeof grid), 0) << "the grid is restored";
}

TEST(HeuristicTest, EndsOfTheOpponentsFourOutrankEverything) {
    resetRules();
    BoardGrid grid = gridFromRows(15, {
                                          "O.............O",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "...............",
                                          ".....XXXX......",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "O..............",
                                      });
    // Four X against three O puts the second player on move; the corner stones supply that count
    // away from the four.
    ASSERT_EQ(sideToMove(grid), -1);
    EXPECT_EQ(scorePoint(grid, 7, 4, -1), 5 * 50000 + 15);
    EXPECT_EQ(scorePoint(grid, 7, 9, -1), 5 * 50000 + 15);
    std::vector<int32_t> points;
    bestPoints(grid, points);
    // Index order puts (7, 4) at 67 before (7, 9) at 142, so an even draw picks the left end.
    EXPECT_EQ(points, (std::vector<int32_t>{windowIndex(7, 4, 15), windowIndex(7, 9, 15)}));
    for (uint32_t seed : {3u, 4u, 5u}) {
        const int32_t x = firstDraw(seed);
        seedRandom(seed);
        EXPECT_EQ(heuristicMove(grid), points[x % 2]);
    }
}

TEST(HeuristicTest, RenjuDoubleThreeIsNeverChosen) {
    // (7, 8) joins two open twos into two open threes for the first player.
    BoardGrid grid = gridFromRows(15, {
                                          "O.............O",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "......XX.......",
                                          "........X......",
                                          "........X......",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "...............",
                                          "O.............O",
                                      });
    // The O stones in the corners even the count at four each, which gives X the move.
    ASSERT_EQ(sideToMove(grid), 1);
    const int32_t doubleThree = windowIndex(7, 8, 15);

    resetRules();
    EXPECT_GT(scorePoint(grid, 7, 8, 1), 0);
    std::vector<int32_t> points;
    bestPoints(grid, points);
    EXPECT_EQ(points, std::vector<int32_t>{doubleThree}) << "free style: the best point";

    // The grid stays the same and only the rule changes, so the score's change of sign comes from
    // renju alone.
    Settings.renju = 1;
    EXPECT_LT(scorePoint(grid, 7, 8, 1), 0);
    seedRandom(11);
    const int32_t move = heuristicMove(grid);
    EXPECT_NE(move, doubleThree);
    // The move is turned back into row and column to show that the replacement is a real
    // candidate, not merely a different point.
    EXPECT_GE(scorePoint(grid, move % 15, move / 15, 1), 0);
    resetRules();
}

TEST(HeuristicTest, NoCandidateFallsBackWithoutDrawing) {
    // Both empty points are overlines for the first player, so under renju every
    // point scores below 0; (0, 3) is the less bad one because the opponent
    // would make a five there, although (5, 2) comes first in WindowIndex order.
    BoardGrid grid = gridFromRows(6, {
                                         "XXX.XX",
                                         "OXXOXO",
                                         "XOXOOX",
                                         "OXXOXO",
                                         "XOXOOX",
                                         "XX.XXX",
                                     });
    // The board holds 22 X and 12 O, yet with 34 stones in all the first player is still to move.
    ASSERT_EQ(sideToMove(grid), 1);
    resetRules();
    Settings.renju = 1;
    ASSERT_LT(scorePoint(grid, 0, 3, 1), 0);
    ASSERT_LT(scorePoint(grid, 5, 2, 1), 0);
    ASSERT_GT(scorePoint(grid, 0, 3, 1), scorePoint(grid, 5, 2, 1));
    const int32_t expectedDraw = firstDraw(5);
    seedRandom(5);
    // (0, 3) has index 18 and (5, 2) has 17, so taking the first empty point would fail here; the
    // higher negative score must decide.
    EXPECT_EQ(heuristicMove(grid), windowIndex(0, 3, 6));
    EXPECT_EQ(drawRandom(), expectedDraw);

    // A full window has no move at all.
    grid.cells[0 * GridStride + 3] = -1;
    grid.cells[5 * GridStride + 2] = 1;
    // The cells were written directly, so the count has to be raised by hand to match the full
    // board.
    grid.stoneCount += 2;
    seedRandom(5);
    EXPECT_EQ(heuristicMove(grid), -1);
    EXPECT_EQ(drawRandom(), expectedDraw);
    resetRules();
}
