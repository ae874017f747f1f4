#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AI/Evaluation.h"
#include "AI/PatternMap.h"
#include "RandomRuns.h"
#include "TestBoard.h"
#include "TestLines.h"

namespace {

struct Stone {
    int r, c, v;
};

BoardGrid gridWith(int n, const std::vector<Stone>& stones) {
    BoardGrid grid = emptyGrid(n);
    for (const Stone& s : stones) {
        grid.cells[s.r * GridStride + s.c] = s.v;
        grid.stoneCount += 1;
    }
    return grid;
}

// Shape totals of one colour after the per-class divisions.
struct Shapes {
    int fives, openFours, fours, openThrees, closedThrees, openTwos, closedTwos, openOnes;
};

// The value of a position from its shape totals, written out from its definition.
double expectedValue(const Shapes& m, const Shapes& t, int neighbourhood) {
    const double openTwoWeight = std::nextafter(6.8808, INFINITY);
    const double closedThreeWeight = std::nextafter(11.4125, INFINITY);
    auto lesser = [&](const Shapes& z) {
        return 0.958 * z.openOnes + 1.0592 * z.closedTwos + openTwoWeight * z.openTwos +
               closedThreeWeight * z.closedThrees;
    };
    const double sm = lesser(m);
    const double st = lesser(t);
    double v = 10000.0 * m.fives;
    v -= 10000.0 * t.fives;
    v += sm;
    v += 21.915 * m.openThrees;
    v += 23.868 * m.fours;
    v -= st;
    v -= (m.fives == 0 && m.fours == 0) ? 10000.0 * t.openThrees
                                        : (t.openThrees >= 2   ? 500.0
                                           : t.openThrees == 1 ? 21.915
                                                               : 0.0);
    if (!(m.fives > 0)) v -= 10000.0 * t.fours;
    if (t.fives == 0 && t.fours == 0) {
        v += 10000.0 * (m.openFours + (m.fours >= 2 ? 1 : 0));
        v += 3000.0 * ((m.fours >= 1 && m.openThrees >= 1) ? 1 : 0);
    }
    v += 1.8784 * neighbourhood;
    v -= std::nextafter(10.9593, -INFINITY);
    return v;
}

// The value of a grid computed from scratch: every stone classified on lines
// built here, the totals divided per shape, the neighbourhood read from the
// pattern map's codes.
double referenceValue(const BoardGrid& grid, int n, int lastMover) {
    int raw[2][8] = {};
    int neighbourhood = 0;
    constexpr int Around[8][3] = {{-1, -1, 3}, {-1, 0, 1}, {-1, 1, 2}, {0, -1, 0},
                                  {0, 1, 0},   {1, -1, 2}, {1, 0, 1},  {1, 1, 3}};
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int v = grid.cells[r * GridStride + c];
            if (v == 0) continue;
            int* counts = raw[v == lastMover ? 0 : 1];
            for (int d = 0; d < 4; ++d) {
                const LinePattern code = freshCode(grid, n, r, c, d, v);
                switch (patternClass(code)) {
                case Five:
                    counts[0] += 1;
                    break;
                case OpenFour:
                    counts[1] += 1;
                    break;
                case Four:
                    counts[2] += patternCount(code);
                    break;
                case OpenThree:
                    counts[3] += 1;
                    break;
                case ClosedThree:
                    counts[4] += 1;
                    break;
                case OpenTwo:
                    counts[5] += 1;
                    break;
                case ClosedTwo:
                    counts[6] += 1;
                    break;
                case OpenOne:
                    counts[7] += 1;
                    break;
                default:
                    break;
                }
            }
            int closed = 1;
            for (const auto& a : Around) {
                const int rr = r + a[0];
                const int cc = c + a[1];
                const int32_t code = Patterns.lineCodes[v == 1 ? 0 : 1][r * GridStride + c][a[2]];
                if (!insideWindow(n, rr, cc) || patternClass(code) == Dead ||
                    grid.cells[rr * GridStride + cc] != 0) {
                    closed += 1;
                }
            }
            const int share = closed <= 1 ? 5 : closed >= 6 ? closed - 4 : 0;
            neighbourhood += v == lastMover ? -share : share;
        }
    }
    Shapes z[2];
    for (int i = 0; i < 2; ++i) {
        z[i] = Shapes{raw[i][0] / 5, raw[i][1] / 4, raw[i][2] / 4, raw[i][3] / 3,
                      raw[i][4] / 3, raw[i][5] / 2, raw[i][6] / 2, raw[i][7]};
    }
    return expectedValue(z[0], z[1], neighbourhood);
}

// Groups on a 20 window, each far enough from the others and from the edges
// that every stone is an open one in the directions its group does not use.
// A four of X down column 13, closed by O above it.
const std::vector<Stone> FourOfX = {{7, 13, -1}, {8, 13, 1}, {9, 13, 1}, {10, 13, 1}, {11, 13, 1}};
const std::vector<Stone> FourOfO = {
    {7, 13, 1}, {8, 13, -1}, {9, 13, -1}, {10, 13, -1}, {11, 13, -1}};
const std::vector<Stone> ThreeOfX = {{6, 5, 1}, {6, 6, 1}, {6, 7, 1}};
const std::vector<Stone> ThreeOfO = {{6, 5, -1}, {6, 6, -1}, {6, 7, -1}};
const std::vector<Stone> LowThreeOfO = {{13, 5, -1}, {13, 6, -1}, {13, 7, -1}};
const std::vector<Stone> FiveOfX = {{14, 2, 1}, {14, 3, 1}, {14, 4, 1}, {14, 5, 1}, {14, 6, 1}};
const std::vector<Stone> StraightFourOfX = {{14, 2, 1}, {14, 3, 1}, {14, 4, 1}, {14, 5, 1}};
const std::vector<Stone> ClosedThreeOfX = {{6, 7, -1}, {6, 8, 1}, {6, 9, 1}, {6, 10, 1}};
const std::vector<Stone> OpenTwoOfX = {{13, 5, 1}, {13, 6, 1}};
const std::vector<Stone> StraightFourOfO = {{14, 2, -1}, {14, 3, -1}, {14, 4, -1}, {14, 5, -1}};

std::vector<Stone> join(std::initializer_list<std::vector<Stone>> groups) {
    std::vector<Stone> all;
    for (const auto& g : groups)
        all.insert(all.end(), g.begin(), g.end());
    return all;
}

struct ValueCase {
    const char* name;
    std::vector<Stone> stones;
    Shapes mover;    // X, the last mover
    Shapes opponent; // O, the side to move
    int neighbourhood;
};

// Stones that were on the grid when the move started have no line codes, so
// each of them adds 5 to the neighbourhood sum (minus for the mover).
TEST(EvaluationTest, ValueOfHandBuiltPositions) {
    const ValueCase cases[] = {
        {"four-three of the mover",
         join({FourOfX, ThreeOfX}),
         {0, 0, 1, 1, 0, 0, 0, 21},
         {0, 0, 0, 0, 0, 0, 0, 3},
         -30},
        {"open three of the side to move against nothing",
         ThreeOfO,
         {},
         {0, 0, 0, 1, 0, 0, 0, 9},
         15},
        {"open three of the side to move against a four",
         join({FourOfX, ThreeOfO}),
         {0, 0, 1, 0, 0, 0, 0, 12},
         {0, 0, 0, 1, 0, 0, 0, 12},
         0},
        {"two open threes of the side to move against a four",
         join({FourOfX, ThreeOfO, LowThreeOfO}),
         {0, 0, 1, 0, 0, 0, 0, 12},
         {0, 0, 0, 2, 0, 0, 0, 21},
         15},
        {"four of the side to move",
         FourOfO,
         {0, 0, 0, 0, 0, 0, 0, 3},
         {0, 0, 1, 0, 0, 0, 0, 12},
         15},
        {"four of the side to move after the mover's five",
         join({FourOfO, FiveOfX}),
         {1, 0, 0, 0, 0, 0, 0, 18},
         {0, 0, 1, 0, 0, 0, 0, 12},
         -10},
        {"straight four of the mover", StraightFourOfX, {0, 1, 0, 0, 0, 0, 0, 12}, {}, -20},
        {"straight four of the mover against a four",
         join({FourOfO, StraightFourOfX}),
         {0, 1, 0, 0, 0, 0, 0, 15},
         {0, 0, 1, 0, 0, 0, 0, 12},
         -5},
        {"straight four of the side to move", StraightFourOfO, {}, {0, 1, 0, 0, 0, 0, 0, 12}, 20},
        {"closed three and open two of the mover",
         join({ClosedThreeOfX, OpenTwoOfX}),
         {0, 0, 0, 0, 1, 1, 0, 15},
         {0, 0, 0, 0, 0, 0, 0, 3},
         -20},
    };
    resetRules();
    for (const ValueCase& test : cases) {
        SCOPED_TRACE(test.name);
        const BoardGrid grid = gridWith(20, test.stones);
        for (int rootSide = 0; rootSide < 2; ++rootSide) {
            clearPatternMap();
            clearEvaluation();
            EXPECT_EQ(staticEvaluation(grid, 1, rootSide),
                      expectedValue(test.mover, test.opponent, test.neighbourhood))
                << "rootSide " << rootSide;
        }
    }
}

TEST(EvaluationTest, EmptyWindowScoresTheConstantTerm) {
    resetRules();
    const BoardGrid grid = emptyGrid(15);
    clearPatternMap();
    clearEvaluation();
    EXPECT_EQ(staticEvaluation(grid, -1, 1), -std::nextafter(10.9593, -INFINITY));
    EXPECT_NE(staticEvaluation(grid, -1, 1), -10.9593);
}

// A lone stone in the middle is an open one four times, and it is filed under
// the root colour's table or the other one as rootSide says.
TEST(EvaluationTest, CentreStoneIsFourOpenOnes) {
    resetRules();
    const BoardGrid grid = gridWith(15, {{7, 7, 1}});
    const int point = 7 * GridStride + 7;
    for (int rootSide = 0; rootSide < 2; ++rootSide) {
        clearPatternMap();
        clearEvaluation();
        const double value = staticEvaluation(grid, 1, rootSide);
        const int table = rootSide == 1 ? 1 : 0; // R = -lastMover when rootSide is 1
        const int expected[8] = {0, 0, 0, 0, 0, 0, 0, 4};
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(stoneShapes[table][point][k], expected[k]);
            EXPECT_EQ(stoneShapes[1 - table][point][k], 0);
        }
        EXPECT_EQ(value, expectedValue({0, 0, 0, 0, 0, 0, 0, 4}, {}, -5));
    }
}

// Stones placed during the search carry the codes of their points from when
// they were empty: off-window cells, dead lines and occupied cells close a
// neighbour, open lines do not. Each corner has one dead diagonal of a single
// cell (k = 6); two stones side by side on an edge close five cells each.
TEST(EvaluationTest, NeighbourhoodReadsTheCodesOfPlacedStones) {
    resetRules();
    struct Case {
        std::vector<Stone> stones; // all the mover's
        Shapes mover;
        int neighbourhood;
    };
    const Case cases[] = {
        {{{0, 0, 1}}, {}, -2},
        {{{0, 14, 1}}, {}, -2},
        {{{14, 0, 1}}, {}, -2},
        {{{14, 14, 1}}, {}, -2},
        {{{0, 7, 1}}, {0, 0, 0, 0, 0, 0, 0, 1}, 0},
        {{{0, 7, 1}, {0, 8, 1}}, {0, 0, 0, 0, 0, 1, 0, 0}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.stones[0].r) + "," + std::to_string(test.stones[0].c));
        const BoardGrid withStones = gridWith(15, test.stones);
        BoardGrid work = withStones;
        BoardGrid empty = emptyGrid(15);
        clearPatternMap();
        clearEvaluation();
        updatePatternMap(work);
        updatePatternMap(empty); // the emptied points get their codes in all four directions
        EXPECT_EQ(staticEvaluation(withStones, 1, 1),
                  expectedValue(test.mover, {}, test.neighbourhood));
        // Stones that were on the grid from the start have no codes: every cell is closed.
        clearPatternMap();
        const int count = static_cast<int>(test.stones.size());
        EXPECT_EQ(staticEvaluation(withStones, 1, 1), expectedValue(test.mover, {}, -5 * count));
    }
}

// A change reclassifies the stones its walks reach: along a line to the
// window's edge, but not past the first stone of the second colour met.
TEST(EvaluationTest, ReclassifiesOnlyStonesTheChangeCanReach) {
    struct Case {
        const char* row;        // row 7 of a 15 window; lower case is the change
        const char* recomputed; // '^' under every stone reclassified
    };
    const Case cases[] = {
        {"..x.X.......X..", "  ^ ^       ^  "},
        {"..x.XO.X.......", "  ^ ^          "},
        {"..xO.X.O.......", "  ^^           "},
        {"X.O..o.O.X.....", "  ^  ^ ^       "},
    };
    resetRules();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.row);
        std::vector<Stone> before, after;
        for (int c = 0; test.row[c] != '\0'; ++c) {
            const char ch = test.row[c];
            const int v = (ch == 'X' || ch == 'x') ? 1 : (ch == 'O' || ch == 'o') ? -1 : 0;
            if (v == 0) continue;
            after.push_back({7, c, v});
            if (ch == 'X' || ch == 'O') before.push_back({7, c, v});
        }
        clearPatternMap();
        clearEvaluation();
        staticEvaluation(gridWith(15, before), 1, 0); // root colour +1: X in table 0, O in table 1
        for (int c = 0; c < 15; ++c) {
            for (int k = 0; k < 8; ++k)
                stoneShapes[0][7 * GridStride + c][k] = stoneShapes[1][7 * GridStride + c][k] = 77;
        }
        staticEvaluation(gridWith(15, after), 1, 0);
        for (const Stone& s : after) {
            const int32_t* entry = stoneShapes[s.v == 1 ? 0 : 1][7 * GridStride + s.c];
            bool poisoned = true;
            for (int k = 0; k < 8; ++k)
                poisoned = poisoned && entry[k] == 77;
            EXPECT_EQ(!poisoned, test.recomputed[s.c] == '^') << "column " << s.c;
        }
    }
}

TEST(EvaluationTest, SecondCallWithTheSameGridChangesNothing) {
    resetRules();
    BoardGrid grid = gridWith(20, join({FourOfX, ThreeOfO, LowThreeOfO}));
    clearPatternMap();
    clearEvaluation();
    updatePatternMap(grid);
    const double first = staticEvaluation(grid, 1, 0);
    static int32_t savedGrid[400];
    static int32_t savedShapes[2][400][8];
    std::memcpy(savedGrid, evalSavedGrid, sizeof savedGrid);
    std::memcpy(savedShapes, stoneShapes, sizeof savedShapes);
    EXPECT_EQ(staticEvaluation(grid, 1, 0), first);
    EXPECT_EQ(std::memcmp(savedGrid, evalSavedGrid, sizeof savedGrid), 0);
    EXPECT_EQ(std::memcmp(savedShapes, stoneShapes, sizeof savedShapes), 0);
}

class EvaluationRandomTest : public ::testing::TestWithParam<RandomRun> {};

// Random placements and removals, the map updated at most steps as at interior
// nodes and skipped at some as at the horizon: the cached evaluation must give
// the very same double as a value computed from scratch here and as one
// computed from cleared caches, and the same per-stone counts.
TEST_P(EvaluationRandomTest, IncrementalEqualsFresh) {
    const RandomRun run = GetParam();
    setRule(run.rule);
    RandomInts randomInt(run.seed);
    BoardGrid grid = randomGrid(run.n, run.n * run.n / 5, randomInt);
    clearPatternMap();
    clearEvaluation();

    static int32_t savedGrid[400];
    static int32_t savedShapes[2][400][8];
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        randomEdits(grid, run.n, 5, 3, 5, randomInt);
        if (randomInt(0, 3) != 0) updatePatternMap(grid);
        const int lastMover = grid.stoneCount % 2 == 1 ? 1 : -1;
        const int rootSide = -lastMover == run.rootColour ? 1 : 0;
        const double cached = staticEvaluation(grid, lastMover, rootSide);
        ASSERT_EQ(cached, referenceValue(grid, run.n, lastMover));

        std::memcpy(savedGrid, evalSavedGrid, sizeof savedGrid);
        std::memcpy(savedShapes, stoneShapes, sizeof savedShapes);
        clearEvaluation();
        const double fresh = staticEvaluation(grid, lastMover, rootSide);
        ASSERT_EQ(cached, fresh);
        for (int r = 0; r < run.n; ++r) {
            for (int c = 0; c < run.n; ++c) {
                const int point = r * GridStride + c;
                const int v = grid.cells[point];
                if (v == 0) continue;
                const int table = v == run.rootColour ? 0 : 1;
                for (int k = 0; k < 8; ++k) {
                    ASSERT_EQ(savedShapes[table][point][k], stoneShapes[table][point][k])
                        << r << "," << c;
                }
            }
        }
        std::memcpy(evalSavedGrid, savedGrid, sizeof savedGrid);
        std::memcpy(stoneShapes, savedShapes, sizeof savedShapes);
    }
}

// The same games as the search plays them: every stone set or taken off is
// touched, and the map and the evaluation look at the touched cells alone,
// each skipping some steps, so that a point may be changed and changed back
// between two of their updates. Every value must be the one computed from
// scratch, all along one game of caches that are never cleared.
TEST_P(EvaluationRandomTest, TouchedEqualsFresh) {
    const RandomRun run = GetParam();
    setRule(run.rule);
    RandomInts randomInt(run.seed);
    BoardGrid grid = randomGrid(run.n, run.n * run.n / 5, randomInt);
    clearPatternMap();
    clearEvaluation();
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        randomEdits(grid, run.n, 5, 3, 5, randomInt, touchCell);
        if (randomInt(0, 3) != 0) updatePatternMapTouched(grid);
        if (randomInt(0, 4) == 0) continue;
        const int lastMover = grid.stoneCount % 2 == 1 ? 1 : -1;
        const int rootSide = -lastMover == run.rootColour ? 1 : 0;
        ASSERT_EQ(staticEvaluationTouched(grid, lastMover, rootSide),
                  referenceValue(grid, run.n, lastMover));
    }
}

INSTANTIATE_TEST_SUITE_P(WindowsAndRules, EvaluationRandomTest,
                         ::testing::Values(RandomRun{7, 0, 31, 1}, RandomRun{10, 1, 32, -1},
                                           RandomRun{13, 2, 33, 1}, RandomRun{15, 0, 34, -1},
                                           RandomRun{20, 2, 35, -1}, RandomRun{20, 1, 36, 1}));

} // namespace
