#include <gtest/gtest.h>

#include <cstring>

#include "AI/SearchControl.h"
#include "AI/ThreatLines.h"
#include "AI/ThreatSearch.h"
#include "TestBoard.h"

namespace {

// WindowIndex of (r, c) in a 15-wide window.
int32_t at15(int r, int c) {
    return r + 15 * c;
}

constexpr int32_t NoWin = 225;    // proven: no forced win at any depth
constexpr int32_t NotFound = 226; // cut by the depth limit or stopped

// Runs a top-level search and checks that it leaves the grid untouched and
// the views in their iteration-start state.
int32_t searchAndCheck(BoardGrid& grid, int32_t side, int32_t depth) {
    const BoardGrid before = grid;
    buildThreatLines(grid);
    const int32_t result = threatSearch(grid, 1, side, depth);
    EXPECT_EQ(std::memcmp(&before, &grid, sizeof grid), 0) << "grid changed";
    static ThreatLineViews after;
    after = ThreatLines;
    buildThreatLines(grid);
    EXPECT_EQ(std::memcmp(&after, &ThreatLines, sizeof after), 0) << "views not restored";
    EXPECT_TRUE(ThreatPath.empty());
    return result;
}

// Every test starts with the stop signals down and free-style rules.
class ThreatSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRules();
        StopHandshake = 0;
        SearchAborted = 0;
    }
    void TearDown() override {
        StopHandshake = 0;
        SearchAborted = 0;
    }
};

// A forced win by a chain of closed fours: each four's stone joins the next
// line, and the last one opens a straight four. The first move is the only
// one that wins in as few fours.
BoardGrid chainOfThree() {
    return gridFromRows(15, {
                                "",
                                "",
                                ".XX..O......O..",
                                "X....X.....X...",
                                "X.........X....",
                                ".......X.X.....",
                                "",
                                ".........O.....",
                            });
}
const int32_t ChainOfThreeStart = at15(6, 8);

BoardGrid chainOfFour() {
    return gridFromRows(15, {
                                "",
                                "",
                                ".........O.....",
                                "....OXXX.......",
                                ".......X.......",
                                "......X........",
                                "....O..........",
                                "",
                                "....X...X......",
                                "....X...X......",
                                "...O..XX.......",
                            });
}
const int32_t ChainOfFourStart = at15(3, 8);

BoardGrid chainOfFive() {
    return gridFromRows(15, {
                                "...O...........",
                                "...........O...",
                                "....X.....X....",
                                "...X.X...X.....",
                                "..OX....X......",
                                "",
                                "....X...O..XX..",
                                ".....X...X.....",
                                "........X......",
                                "",
                                "......O........",
                            });
}

TEST_F(ThreatSearchTest, DepthLimitsOnChainsOfFours) {
    struct Case {
        const char* name;
        BoardGrid grid;
        int32_t depth;
        int32_t expected;
    } cases[] = {
        {"three fours, depth 7", chainOfThree(), 7, ChainOfThreeStart},
        {"three fours, depth 4", chainOfThree(), 4, ChainOfThreeStart},
        {"three fours, depth 3 is one level short", chainOfThree(), 3, NotFound},
        {"four fours, depth 8", chainOfFour(), 8, ChainOfFourStart},
        {"four fours, depth 7 is one level short", chainOfFour(), 7, NotFound},
        {"four fours, depth 9 clamps to four levels", chainOfFour(), 9, NotFound},
        {"five fours, depth 8 is one level short", chainOfFive(), 8, NotFound},
        {"depth 0", chainOfThree(), 0, NotFound},
    };
    for (Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Window = SearchWindow{15, 0, 0};
        EXPECT_EQ(searchAndCheck(tc.grid, 1, tc.depth), tc.expected);
    }
}

TEST_F(ThreatSearchTest, ImmediateAndForcedResults) {
    struct Case {
        const char* name;
        BoardGrid grid;
        int32_t side;
        int32_t expected;
        size_t memoSize;   // 0: not checked
        int32_t rootEntry; // 0: not checked
    } cases[] = {
        {"own five at iteration 1",
         gridFromRows(15, {"", "", "", "", "", "", "", "..OXXXX", "", "", "", "...OOO"}), 1,
         at15(7, 7), 1, 65536 + at15(7, 7)},
        {"own five of the second player",
         gridFromRows(15, {"", "", "", "", "", "", "", "..XOOOO", "", "", "", "...XXX"}), -1,
         at15(7, 7), 1, 65536 + at15(7, 7)},
        {"no attacker stone",
         gridFromRows(15, {"", "", "", "", "", "", "", "...OO.O", "", "", "....O"}), 1, NoWin, 1,
         65536 + NoWin},
        // Two points complete the defender's five: no block helps and the
        // attacker's open three is never tried.
        {"defender double five",
         gridFromRows(15, {"..........O", "..........O", "..........O", "..........O", "", "", "",
                           "", "", "", "...XXX", "", "OOOO"}),
         1, NoWin, 1, 65536 + NoWin},
        {"forced block makes a straight four",
         gridFromRows(15, {"..........O", "..........O", "..........O", "..........O", ".......XXX",
                           "", "", "", "", "", "...XXX"}),
         1, at15(4, 10), 1, 65536 + at15(4, 10)},
        // The block is the only move tried, even with a straight four waiting elsewhere.
        {"forced block that makes nothing",
         gridFromRows(15, {"..........O", "..........O", "..........O", "..........O", "", "", "",
                           "", "", "", "...XXX"}),
         1, NoWin, 1, 65536 + NoWin},
        // The block makes a closed four; after the reply the open three wins.
        {"forced block continuing with a four",
         gridFromRows(15, {"..........O", "..........O", "..........O", "..........O", "......OXXX",
                           "", "", "", "", "", "...XXX"}),
         1, at15(4, 10), 0, 0},
    };
    for (Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(searchAndCheck(tc.grid, tc.side, 8), tc.expected);
        if (tc.memoSize != 0) {
            EXPECT_EQ(ThreatMemo.size(), tc.memoSize);
        }
        if (tc.rootEntry != 0) {
            ASSERT_EQ(ThreatMemo.count(u""), 1u);
            EXPECT_EQ(ThreatMemo[u""], tc.rootEntry);
        }
    }
}

TEST_F(ThreatSearchTest, RenjuRestrictsTheFirstPlayer) {
    // (7, 7) makes two fours in one row: a win in free style, a forbidden
    // point under renju. The other fours of the row only feed the defender.
    BoardGrid doubleFour = gridFromRows(15, {"", "", "", "", "", "", "", "..OX.XX..XO"});
    EXPECT_EQ(searchAndCheck(doubleFour, 1, 8), at15(7, 7));
    Settings.renju = 1;
    EXPECT_EQ(searchAndCheck(doubleFour, 1, 8), NoWin);

    // The second player's four at (6, 7) forces the first player onto the
    // forbidden (7, 7): a win without looking deeper, even at one level.
    BoardGrid forcedOntoForbidden = gridFromRows(
        15, {"", "", ".......X", ".......O", ".......O", ".......O", "", "..OX.XX..XO"});
    EXPECT_EQ(searchAndCheck(forcedOntoForbidden, -1, 1), at15(6, 7));
    // In free style the reply is allowed and one level cannot look behind it.
    resetRules();
    EXPECT_EQ(searchAndCheck(forcedOntoForbidden, -1, 1), NotFound);
}

TEST_F(ThreatSearchTest, MemoJoinsOrdersOfTheSameStones) {
    // Two separate closed threes, each with two fours that lead nowhere.
    BoardGrid grid = gridFromRows(15, {"", "", ".OXXX..O", "", "", "", "", "", "", "", ".OXXX..O"});
    EXPECT_EQ(searchAndCheck(grid, 1, 8), NoWin);
    // The root, four single fours and four pairs: each pair is reached in two
    // orders but stored once.
    EXPECT_EQ(ThreatMemo.size(), 9u);
    const uint16_t a = 15 + at15(2, 5), aReply = 15 + at15(2, 6);
    const uint16_t b = 15 + at15(10, 5), bReply = 15 + at15(10, 6);
    const std::u16string key = canonicalKey({a, aReply, b, bReply});
    EXPECT_EQ(key, canonicalKey({b, bReply, a, aReply}));
    ASSERT_EQ(ThreatMemo.count(key), 1u);
    EXPECT_EQ(ThreatMemo[key], 65536 + NoWin);
    EXPECT_EQ(ThreatMemo[u""], 3 * 65536 + NoWin);
}

TEST_F(ThreatSearchTest, MemoLookupAtANode) {
    BoardGrid grid = gridFromRows(15, {"", "", "", "", "", "", "", "..OXXXX"});
    const int32_t five = at15(7, 7);
    struct Case {
        const char* name;
        int32_t stored;
        int32_t depth;
        int32_t expected;
        int32_t entryAfter;
    } cases[] = {
        {"a stored win is returned as it is", 3 * 65536 + 17, 1, 17, 3 * 65536 + 17},
        {"a stored proof of no win is returned", 1 * 65536 + NoWin, 2, NoWin, 1 * 65536 + NoWin},
        {"a cut result at the same depth is returned", 2 * 65536 + NotFound, 2, NotFound,
         2 * 65536 + NotFound},
        {"a cut result at another depth is searched again", 1 * 65536 + NotFound, 2, five,
         2 * 65536 + five},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        buildThreatLines(grid);
        ThreatPath.clear();
        ThreatMemo.clear();
        ThreatMemo[u""] = tc.stored;
        IterationExhaustive = true;
        EXPECT_EQ(threatSearch(grid, 0, 1, tc.depth), tc.expected);
        EXPECT_EQ(ThreatMemo[u""], tc.entryAfter);
    }
    // No levels left: cut, unstored, and the iteration is no longer exhaustive.
    ThreatMemo.clear();
    IterationExhaustive = true;
    EXPECT_EQ(threatSearch(grid, 0, 1, 0), NotFound);
    EXPECT_FALSE(IterationExhaustive);
    EXPECT_TRUE(ThreatMemo.empty());
}

TEST_F(ThreatSearchTest, StopHandshake) {
    BoardGrid grid = gridFromRows(15, {"", "", "", "", "", "", "", "..OXXXX"});
    ThreatMemo.clear();
    ThreatMemo[u"x"] = 42;
    StopHandshake = 1;
    SearchAborted = 0;
    EXPECT_EQ(searchAndCheck(grid, 1, 8), NotFound);
    EXPECT_EQ(SearchAborted.load(), 1);
    ASSERT_EQ(ThreatMemo.size(), 1u);
    EXPECT_EQ(ThreatMemo[u"x"], 42);

    // A raised abort alone stops every call, inner ones included.
    StopHandshake = 0;
    EXPECT_EQ(searchAndCheck(grid, 1, 8), NotFound);
    EXPECT_EQ(threatSearch(grid, 0, 1, 3), NotFound);
    EXPECT_EQ(ThreatMemo.size(), 1u);
    SearchAborted = 0;
    EXPECT_EQ(searchAndCheck(grid, 1, 8), at15(7, 7));
}

TEST_F(ThreatSearchTest, KeysAndTheirHash) {
    EXPECT_EQ(canonicalKey({}), u"");
    EXPECT_EQ(canonicalKey({40, 9, 30, 8, 20, 7}), (std::u16string{20, 7, 30, 8, 40, 9}));
    EXPECT_EQ(canonicalKey({40, 9, 30}), (std::u16string{30, 9, 40}));
    ThreatKeyHash hash;
    EXPECT_EQ(hash(u""), 0u);
    EXPECT_EQ(hash(std::u16string{1, 2, 3}), 3u * 38u);
    // Fifteen codes of 400 wrap around in unsigned 32-bit arithmetic.
    EXPECT_EQ(hash(std::u16string(15, char16_t(400))), 605745232u);
}

} // namespace
