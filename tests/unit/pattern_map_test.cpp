#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AI/PatternMap.h"
#include "AI/PatternTable.h"
#include "RandomRuns.h"
#include "TestBoard.h"
#include "TestLines.h"

namespace {

// The point weights, written out from their definition.
struct Summary {
    int threat;
    int attack;
    int defence;
    bool forbiddenShape;
};

Summary summaryOf(const int32_t codes[4]) {
    int a[16] = {};
    int fours = 0;
    for (int d = 0; d < 4; ++d) {
        const int cls = patternClass(codes[d]);
        a[cls] += 1;
        if (cls == Four) fours += patternCount(codes[d]);
        if (cls == OpenFour) fours += 1;
    }
    Summary s;
    s.threat = a[Five] ? 6 : a[OpenFour] ? 5 : a[Four] ? 4 : a[OpenThree] ? 3 : 0;
    s.attack = a[OpenOne] + a[ClosedTwo] + 5 * a[OpenTwo] + 10 * a[ClosedThree] +
               12 * a[OpenThree] + 6000 * a[OpenFour] + 1000000 * a[Five] + 16 * fours +
               (a[OpenThree] >= 2 ? 100 : 0) + (fours >= 1 && a[OpenThree] >= 1 ? 3000 : 0) +
               (fours >= 2 ? 4000 : 0);
    s.defence = a[OpenTwo] + a[ClosedThree] + 6 * a[OpenThree] + 3000 * a[OpenFour] +
                50000 * a[Five] + 11 * fours + (a[OpenThree] >= 2 ? 15 : 0) +
                (fours >= 1 && a[OpenThree] >= 1 ? 1500 : 0) + (fours >= 2 ? 2000 : 0);
    s.forbiddenShape = a[Five] == 0 && (a[OpenThree] >= 2 || fours >= 2 || a[Overline] >= 1);
    return s;
}

// Returns the ordering value the map should hold for colour index x at a point.
int expectedOrdering(int point, int x) {
    const Summary own = summaryOf(Patterns.lineCodes[x][point]);
    const Summary other = summaryOf(Patterns.lineCodes[1 - x][point]);
    int attack = own.attack;
    if (x == 0 && Settings.renju && own.forbiddenShape) attack = -100000;
    return 5 * (attack + other.defence);
}

void placeStone(BoardGrid& grid, int r, int c, int v) {
    grid.cells[r * GridStride + c] = v;
    grid.stoneCount += 1;
}

// Tracks which point-directions some change has reached since the clear, by
// looking from each empty point back along its lines for a changed point that
// is at most five steps away with stones of one colour only in between.
struct ReachTracker {
    int n;
    bool reached[MaxPoints][4];
    int32_t previous[MaxPoints];

    void reset(int size) {
        n = size;
        std::memset(reached, 0, sizeof reached);
        std::memset(previous, 0, sizeof previous);
    }

    void record(const BoardGrid& grid) {
        auto changed = [&](int r, int c) {
            return grid.cells[r * GridStride + c] != previous[r * GridStride + c];
        };
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                if (grid.cells[r * GridStride + c] != 0) continue;
                for (int d = 0; d < 4; ++d) {
                    if (changed(r, c)) reached[r * GridStride + c][d] = true;
                    for (int sign = -1; sign <= 1; sign += 2) {
                        const int dr = sign * LineStep[d][0];
                        const int dc = sign * LineStep[d][1];
                        bool seenX = false;
                        bool seenO = false;
                        for (int k = 1; k <= 5 && insideWindow(n, r + k * dr, c + k * dc); ++k) {
                            const int q = (r + k * dr) * GridStride + c + k * dc;
                            if (changed(r + k * dr, c + k * dc) && !(seenX && seenO)) {
                                reached[r * GridStride + c][d] = true;
                            }
                            seenX = seenX || grid.cells[q] == 1;
                            seenO = seenO || grid.cells[q] == -1;
                        }
                    }
                }
            }
        }
        std::memcpy(previous, grid.cells, sizeof previous);
    }
};

// Checks everything the map promises after an update of the grid.
void checkMap(const BoardGrid& grid, const ReachTracker& tracker, const PatternMap& before,
              const std::string& where) {
    const int n = tracker.n;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int point = r * GridStride + c;
            SCOPED_TRACE(where + " point " + std::to_string(r) + "," + std::to_string(c));
            ASSERT_EQ(Patterns.savedGrid[point], grid.cells[point]);
            if (grid.cells[point] != 0) {
                // A stone keeps the codes of its point from the last update before it came.
                for (int x = 0; x < 2; ++x) {
                    for (int d = 0; d < 4; ++d) {
                        ASSERT_EQ(Patterns.lineCodes[x][point][d], before.lineCodes[x][point][d]);
                    }
                }
                continue;
            }
            for (int d = 0; d < 4; ++d) {
                for (int x = 0; x < 2; ++x) {
                    const int colour = x == 0 ? 1 : -1;
                    const LinePattern expected =
                        tracker.reached[point][d] ? freshCode(grid, n, r, c, d, colour) : 0;
                    ASSERT_EQ(Patterns.lineCodes[x][point][d], expected)
                        << "direction " << d << " colour " << colour;
                }
            }
            for (int x = 0; x < 2; ++x) {
                ASSERT_EQ(Patterns.threatLevel[x][point],
                          summaryOf(Patterns.lineCodes[x][point]).threat);
                ASSERT_EQ(Patterns.orderingValue[x][point], expectedOrdering(point, x));
            }
        }
    }
}

class PatternMapRandomTest : public ::testing::TestWithParam<RandomRun> {};

// Long random games with placements and removals (several changes between
// some updates, as when the search backs up): after every update each reached
// empty point-direction holds a fresh classification, unreached ones hold 0,
// the summaries match the codes and stones keep their codes.
TEST_P(PatternMapRandomTest, UpdatedMapMatchesFreshClassification) {
    const RandomRun run = GetParam();
    setRule(run.rule);
    RandomInts randomInt(run.seed);
    // Stones already on the grid when the map is cleared, as at the start of a move.
    BoardGrid grid = randomGrid(run.n, run.n * run.n / 6, randomInt);
    clearPatternMap();
    ReachTracker tracker;
    tracker.reset(run.n);

    static PatternMap before;
    for (int step = 0; step < 400; ++step) {
        randomEdits(grid, run.n, 4, 1, 2, randomInt);
        before = Patterns;
        const BoardGrid handed = grid;
        updatePatternMap(grid);
        ASSERT_EQ(std::memcmp(&handed, &grid, sizeof grid), 0) << "the grid was not restored";
        tracker.record(grid);
        checkMap(grid, tracker, before, "step " + std::to_string(step));
        if (HasFatalFailure()) return;
    }
}

// The same games as the search plays them: every stone set or taken off is
// touched, and the map, brought up to date from the touched cells alone at
// some steps only (so that a point may be changed and changed back between
// two updates), must hold what it holds after whole-window updates.
TEST_P(PatternMapRandomTest, TouchedUpdateMatchesFreshClassification) {
    const RandomRun run = GetParam();
    setRule(run.rule);
    RandomInts randomInt(run.seed);
    BoardGrid grid = randomGrid(run.n, run.n * run.n / 6, randomInt);
    clearPatternMap();
    ReachTracker tracker;
    tracker.reset(run.n);

    static PatternMap before;
    before = Patterns;
    for (int step = 0; step < 400; ++step) {
        randomEdits(grid, run.n, 4, 1, 2, randomInt, touchCell);
        if (randomInt(0, 2) == 0) continue;
        updatePatternMapTouched(grid);
        tracker.record(grid);
        checkMap(grid, tracker, before, "step " + std::to_string(step));
        if (HasFatalFailure()) return;
        before = Patterns;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowsAndRules, PatternMapRandomTest,
                         ::testing::Values(RandomRun{5, 0, 11}, RandomRun{6, 2, 12},
                                           RandomRun{9, 1, 13}, RandomRun{9, 2, 14},
                                           RandomRun{15, 0, 15}, RandomRun{15, 1, 16},
                                           RandomRun{15, 2, 17}, RandomRun{20, 0, 18},
                                           RandomRun{20, 2, 19}, RandomRun{12, 0, 20}));

TEST(PatternMapTest, UnchangedGridChangesNothing) {
    resetRules();
    BoardGrid grid = gridFromRows(
        15, {"", "", "", "", "", "....XO", "....OX.X", ".....X", "", "", "", "", "", "", ""});
    clearPatternMap();
    updatePatternMap(grid);
    // Marks on reachable points show any recomputation a second update would do.
    for (int point : {4 * GridStride + 4, 6 * GridStride + 6, 7 * GridStride + 7}) {
        for (int d = 0; d < 4; ++d)
            Patterns.lineCodes[0][point][d] = 7;
        Patterns.threatLevel[1][point] = 9;
        Patterns.orderingValue[0][point] = 12345;
    }
    static PatternMap snapshot;
    snapshot = Patterns;
    updatePatternMap(grid);
    EXPECT_EQ(std::memcmp(&snapshot, &Patterns, sizeof snapshot), 0);
}

// One stone after a clear reaches exactly the points within five steps along
// its four lines, each in the direction of that line; taking it away again
// recomputes those and the emptied point itself.
TEST(PatternMapTest, OneStoneReachesItsFourLinesThenItsRemovalRecomputesThem) {
    resetRules();
    const int n = 15;
    BoardGrid grid = emptyGrid(n);
    placeStone(grid, 7, 7, 1);
    clearPatternMap();
    updatePatternMap(grid);

    auto onLine = [&](int r, int c, int d) {
        for (int k = -5; k <= 5; ++k) {
            if (k != 0 && r == 7 + k * LineStep[d][0] && c == 7 + k * LineStep[d][1]) return true;
        }
        return false;
    };
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            if (r == 7 && c == 7) continue;
            const int point = r * GridStride + c;
            bool anyLine = false;
            for (int d = 0; d < 4; ++d) {
                anyLine = anyLine || onLine(r, c, d);
                for (int x = 0; x < 2; ++x) {
                    if (onLine(r, c, d)) {
                        EXPECT_EQ(Patterns.lineCodes[x][point][d],
                                  freshCode(grid, n, r, c, d, x == 0 ? 1 : -1));
                        EXPECT_NE(Patterns.lineCodes[x][point][d], 0);
                    } else {
                        EXPECT_EQ(Patterns.lineCodes[x][point][d], 0) << r << "," << c << " d" << d;
                    }
                }
            }
            for (int x = 0; x < 2; ++x) {
                if (anyLine) {
                    EXPECT_GT(Patterns.orderingValue[x][point], 0);
                } else {
                    EXPECT_EQ(Patterns.orderingValue[x][point], 0);
                    EXPECT_EQ(Patterns.threatLevel[x][point], 0);
                }
            }
        }
    }
    // Next to the stone in its row the first player would make an open two.
    EXPECT_EQ(patternClass(Patterns.lineCodes[0][7 * GridStride + 8][0]), OpenTwo);
    EXPECT_EQ(Patterns.lineCodes[0][7 * GridStride + 7][0],
              0); // the stone's own point was never empty

    // Poison every code, then take the stone away: what was reached before and
    // the emptied point must all be recomputed, the rest left alone.
    for (int point = 0; point < MaxPoints; ++point) {
        for (int d = 0; d < 4; ++d)
            Patterns.lineCodes[0][point][d] = Patterns.lineCodes[1][point][d] = 7;
    }
    grid.cells[7 * GridStride + 7] = 0;
    grid.stoneCount = 0;
    updatePatternMap(grid);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int point = r * GridStride + c;
            for (int d = 0; d < 4; ++d) {
                const bool recomputed = (r == 7 && c == 7) || onLine(r, c, d);
                for (int x = 0; x < 2; ++x) {
                    if (recomputed) {
                        EXPECT_EQ(Patterns.lineCodes[x][point][d],
                                  freshCode(grid, n, r, c, d, x == 0 ? 1 : -1));
                    } else {
                        EXPECT_EQ(Patterns.lineCodes[x][point][d], 7);
                    }
                }
            }
        }
    }
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(patternClass(Patterns.lineCodes[1][7 * GridStride + 7][d]), OpenOne);
}

// A change in row 7 of a 15 window: which empty points of the row have their
// row code recomputed. Lower-case letters are stones placed by the change, '*'
// a first-player stone it takes away.
struct WalkCase {
    const char* row;
    const char* recomputed; // '^' under every empty point whose row code is recomputed
};

TEST(PatternMapTest, WalksStopFiveStepsOutOrAtTheSecondColour) {
    const WalkCase cases[] = {
        {"..x.XO.........", "^^ ^           "}, // the O ends the walk that took the X
        {"..xOX..........", "^^             "}, // the walk takes the colour of its first stone
        {"..oX.X.O.......", "^^  ^ ^        "}, // the colour of the change itself plays no part
        {"x..XO..........", " ^^            "}, // 5 would be within five steps
        {"..x.X.X........", "^^ ^ ^ ^       "}, // five steps and no further
        {"..*.XO.........", "^^^^           "}, // a removal recomputes its own point too
        {"O....x....X....", " ^^^^ ^^^^     "}, // both ways, each for five steps
    };
    resetRules();
    const int n = 15;
    for (const WalkCase& test : cases) {
        SCOPED_TRACE(test.row);
        BoardGrid before = emptyGrid(n);
        BoardGrid after = before;
        for (int c = 0; c < n; ++c) {
            const char ch = test.row[c];
            const int old = ch == 'X' || ch == '*' ? 1 : ch == 'O' ? -1 : 0;
            const int now = ch == 'X' || ch == 'x' ? 1 : ch == 'O' || ch == 'o' ? -1 : 0;
            if (old != 0) placeStone(before, 7, c, old);
            if (now != 0) placeStone(after, 7, c, now);
        }
        clearPatternMap();
        updatePatternMap(before);
        for (int c = 0; c < n; ++c)
            Patterns.lineCodes[0][7 * GridStride + c][0] = 7;
        updatePatternMap(after);
        for (int c = 0; c < n; ++c) {
            if (after.cells[7 * GridStride + c] != 0) continue;
            const int32_t code = Patterns.lineCodes[0][7 * GridStride + c][0];
            if (test.recomputed[c] == '^') {
                EXPECT_EQ(code, freshCode(after, n, 7, c, 0, 1)) << "column " << c;
            } else {
                EXPECT_EQ(code, 7) << "column " << c;
            }
        }
    }
}

// First-player points under each rule: forbidden ones order at the forbidden
// attack but keep the threat level of their shapes; the second player's
// defence is weighed as usual.
struct PointCase {
    const char* name;
    int rule;
    std::vector<const char*> rows;
    int r, c;
    bool forbidden;
    int threat;
    int firstRowClass; // class of the first player's row code at the point
    int firstRowCount;
};

TEST(PatternMapTest, FirstPlayerPointsUnderEachRule) {
    const PointCase cases[] = {
        {"double three",
         2,
         {"", "", "", "", "", ".......X", ".......X", ".....XX"},
         7,
         7,
         true,
         3,
         OpenThree,
         1},
        {"double three, free style",
         0,
         {"", "", "", "", "", ".......X", ".......X", ".....XX"},
         7,
         7,
         false,
         3,
         OpenThree,
         1},
        {"two winning cells on one line",
         2,
         {"", "", "", "", "", "", "", "...OX..XX.XO"},
         7,
         6,
         true,
         4,
         Four,
         2},
        {"two winning cells, free style",
         0,
         {"", "", "", "", "", "", "", "...OX..XX.XO"},
         7,
         6,
         false,
         4,
         Four,
         2},
        {"overline", 2, {"", "", "", "", "", "", "", "..XXX.XX"}, 7, 5, true, 0, Overline, 1},
        {"five beside two open threes",
         2,
         {"", "", "", "", "", ".....X.X", "......XX", ".....XX.XX"},
         7,
         7,
         false,
         6,
         Five,
         1},
    };
    for (const PointCase& test : cases) {
        SCOPED_TRACE(test.name);
        setRule(test.rule);
        std::vector<const char*> rows = test.rows;
        while (rows.size() < 15)
            rows.push_back("");
        BoardGrid grid = emptyGrid(15);
        for (size_t r = 0; r < rows.size(); ++r) {
            for (int c = 0; rows[r][c] != '\0'; ++c) {
                if (rows[r][c] == 'X') placeStone(grid, static_cast<int>(r), c, 1);
                if (rows[r][c] == 'O') placeStone(grid, static_cast<int>(r), c, -1);
            }
        }
        clearPatternMap();
        updatePatternMap(grid);
        const int point = test.r * GridStride + test.c;
        EXPECT_EQ(patternClass(Patterns.lineCodes[0][point][0]), test.firstRowClass);
        EXPECT_EQ(patternCount(Patterns.lineCodes[0][point][0]), test.firstRowCount);
        EXPECT_EQ(Patterns.threatLevel[0][point], test.threat);
        const int defenceOfSecond = summaryOf(Patterns.lineCodes[1][point]).defence;
        const int attackOfFirst = summaryOf(Patterns.lineCodes[0][point]).attack;
        if (test.forbidden) {
            EXPECT_EQ(Patterns.orderingValue[0][point], 5 * (-100000 + defenceOfSecond));
        } else {
            EXPECT_EQ(Patterns.orderingValue[0][point], 5 * (attackOfFirst + defenceOfSecond));
        }
        // The second player's ordering value counts the first player's shapes as defence, forbidden
        // or not.
        EXPECT_EQ(Patterns.orderingValue[1][point],
                  5 * (summaryOf(Patterns.lineCodes[1][point]).attack +
                       summaryOf(Patterns.lineCodes[0][point]).defence));
    }
}

TEST(PatternMapTest, SecondPlayerOverlineCountsForNothing) {
    resetRules();
    Settings.exactFive = 1;
    BoardGrid grid = gridFromRows(15, {"", "", "", "", "", "", "", "..OOO.OO"});
    clearPatternMap();
    updatePatternMap(grid);
    const int point = 7 * GridStride + 5;
    ASSERT_EQ(patternClass(Patterns.lineCodes[1][point][0]), Overline);
    // Only the row was reached, so the overline is all the second player has here.
    for (int d = 1; d < 4; ++d)
        EXPECT_EQ(Patterns.lineCodes[1][point][d], 0);
    EXPECT_EQ(Patterns.threatLevel[1][point], 0);
    EXPECT_EQ(Patterns.orderingValue[1][point],
              5 * summaryOf(Patterns.lineCodes[0][point]).defence);
    resetRules();
}

} // namespace
