/*
 * Runs alphaBeta on small hand-built positions and checks the score, the move, the node count and
 * the table entry it leaves. A grid builder sets Window, prepareRoot derives the global search
 * state from that grid, the test then changes single globals or plants a table entry, and the
 * fixture's search makes the call. That order matters, because prepareRoot resets the ply, the
 * stop flags and the root filter and computes the PositionKey under which entries are written and
 * probed. Moves are numbered row + 15 * column, whereas grid cells and AllowedMoves are indexed
 * row * GridStride + column.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "AI/AIx.h"
#include "AI/Evaluation.h"
#include "AI/MoveRequest.h"
#include "AI/PatternMap.h"
#include "AI/SearchControl.h"
#include "AI/TransTable.h"
#include "AllocationCounter.h"
#include "TestBoard.h"
#include "protocol/GameRecord.h"
#include "protocol/Random.h"

namespace {

// Sets up the globals a root search expects, as the driver does.
void prepareRoot(BoardGrid& grid) {
    resetRules();
    // Horizons are counted in stones from the start of the game, moveCount + ply + depth, so this
    // must match the grid: 8 stones searched 1 deep at ply 3 give 12.
    Record.moveCount = grid.stoneCount;
    // Both caches are cleared before updatePatternMap below fills the map, so no codes from an
    // earlier position remain.
    clearPatternMap();
    clearEvaluation();
    StopHandshake.store(0);
    SearchAborted.store(0);
    SoftStop.store(0);
    NodeCount = 0;
    CurrentPly = 0;
    DeepestPly = 0;
    ReferenceWidth = 60;
    WidthNumerator = 1;
    WidthDenominator = 1;
    BestResult = SearchResult{0, 0};
    // Tests that plant an entry copy this key, so they must do it after this call and not before.
    PositionKey = computeRootKey(grid);
    updatePatternMap(grid);
    // The side comes from the global window, so the grid under test must be the last one built.
    const int n = Window.windowSize;
    std::memset(AllowedMoves, 0, sizeof AllowedMoves);
    AllowedCount = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (grid.cells[r * GridStride + c] == 0) {
                // Every empty cell is allowed by default. The map and its count are separate
                // globals, and a test that narrows one has to set the other as well.
                AllowedMoves[r * GridStride + c] = 1;
                ++AllowedCount;
            }
}

// Fixture whose search method also guards the make and unmake of moves: whatever a test looks for,
// a search that fails to restore its state is reported too.
class AlphaBetaTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Done once for the suite, with the seed set before the reset; between tests only
        // emptyTable runs.
        seedRandom(RandomSeed);
        resetKeysAndTable();
    }
    // Every test starts from an empty table, so earlier searches cannot answer for it.
    void SetUp() override { emptyTable(); }

    // Runs one search and checks that it left the grid, the key and the ply as found.
    SearchResult search(BoardGrid& grid, double depth, int isRoot = 1, int alpha = -10000,
                        int beta = 10000) {
        // The copy and the two saved globals are taken before the call, since alphaBeta works on
        // the caller's grid and on the global key and ply directly. Later calls to probeTable rely
        // on the key being restored, as they pass no key of their own.
        BoardGrid before = grid;
        const uint64_t key = PositionKey;
        const int32_t ply = CurrentPly;
        SearchResult result;
        // The default window of -10000 to 10000 matches the win and loss scores; the width of 60
        // equals the ReferenceWidth set in prepareRoot.
        alphaBeta(grid, result, 60, depth, alpha, beta, 1, isRoot, 0);
        EXPECT_EQ(0, std::memcmp(&before, &grid, sizeof grid)) << "grid changed";
        EXPECT_EQ(key, PositionKey);
        EXPECT_EQ(ply, CurrentPly);
        return result;
    }
};

// X to move with four in a row open at both ends: (7, 2) and (7, 7) complete five.
BoardGrid fourInARow() {
    // Four stones of each colour, an even count, which makes it X's turn. The two five points are
    // numbered 7 + 15 * 2 = 37 and 7 + 15 * 7 = 112, so the lowest is the one in column 2.
    return gridFromRows(15,
                        {"..............O", "...............", "............O..", "...............",
                         "...............", "...............", "...............", "...XXXX........",
                         "...............", "...............", "...............", "...............",
                         "..O............", "...............", "O.............."});
}

// X to move with an open three in row 7; O has nothing.
BoardGrid openThree() {
    return gridFromRows(15,
                        {"O..............", "...............", "...............", "...............",
                         "...............", "...............", "...............", ".....XXX.......",
                         "...............", "...............", "...............", "...............",
                         "...............", "...............", "O.....O........"});
}

// O to move after three stones, two of them X on a diagonal.
BoardGrid threeStones() {
    return gridFromRows(15, {"...............", "...............", "...............",
                             "...............", "...............", "...............",
                             "......O........", ".......X.......", "........X......"});
}

// O to move after a few quiet stones: nobody threatens anything.
BoardGrid quietPosition() {
    return gridFromRows(15,
                        {"...............", "...............", "...............", "...............",
                         "...............", "...............", "......O........", ".......X.......",
                         "........X......", "......O.O......"});
}

} // namespace

TEST_F(AlphaBetaTest, CompletingFiveEndsTheNodeWithTheLowestPoint) {
    // Each case gives the ply of the node, the soft stop flag and whether an exact entry is
    // expected afterwards. The score drops by one per ply, so a five at ply 3 is worth 9997.
    struct Case {
        int ply;
        int softStop;
        bool stored;
    };
    for (const Case& k :
         {Case{0, 0, true}, Case{3, 0, true}, Case{3, 1, false}, Case{5, 0, false}}) {
        BoardGrid grid = fourInARow();
        prepareRoot(grid);
        // All cases share one position and therefore one slot. Without wiping it, the entry stored
        // by the first case could answer the next ones or make an unstored result look stored.
        std::memset(&TranspositionTable[PositionKey & (TableSize - 1)], 0, sizeof(TTSlot));
        // Set after prepareRoot, which puts both the ply and the flag back to 0.
        CurrentPly = k.ply;
        SoftStop.store(k.softStop);
        const SearchResult r = search(grid, 1.0, k.ply == 0 ? 1 : 0);
        EXPECT_EQ(10000 - k.ply, r.score) << "ply " << k.ply;
        EXPECT_EQ(7 + 15 * 2, r.move) << "ply " << k.ply;
        const TTEntry& e = probeTable();
        // The key is compared as well as the bound, because the slot may hold nothing for this
        // position.
        EXPECT_EQ(k.stored, e.key == PositionKey && e.bound == Exact) << "ply " << k.ply;
        if (k.stored) {
            EXPECT_EQ(10000 - k.ply, e.score);
            EXPECT_EQ(8 + 1 + k.ply, e.horizon);
        }
        CurrentPly = 0;
    }
}

TEST_F(AlphaBetaTest, HashMoveOnAFivePointIsWonByTheWinNowRule) {
    // X to move with a closed four: (7, 7) is the only five point.
    BoardGrid grid = gridFromRows(15, {"..............O", "...............", "............O..",
                                       "...............", "...............", "...............",
                                       "...............", "..OXXXX........", "...............",
                                       "...............", "...............", "...............",
                                       "..O............"});
    prepareRoot(grid);
    // A ply other than 0 is needed to tell the two rules apart: the rule for completing five would
    // give 10000 - 2 = 9998 here, the win-now rule gives a plain 10000.
    CurrentPly = 2;
    // A shallow entry supplies only its move.
    storeEntry(LowerBound, 0, 7 + 15 * 7, 0);
    const SearchResult r = search(grid, 1.0, 0);
    CurrentPly = 0;
    EXPECT_EQ(10000, r.score) << "no ply correction under the win-now rule";
    EXPECT_EQ(7 + 15 * 7, r.move);
    // Horizon 0 is that of the planted entry; a result stored by this search would have carried 8
    // + 1 + 2 = 11.
    EXPECT_EQ(0, probeTable().horizon) << "the win-now rule stores nothing";
}

TEST_F(AlphaBetaTest, OpenFourPointWinsAtOnceWithoutSearchingMoves) {
    BoardGrid grid = openThree();
    prepareRoot(grid);
    const SearchResult r = search(grid, 3.0);
    EXPECT_EQ(10000, r.score);
    // X holds columns 5 to 7 of row 7, so a stone on column 4 or column 8 makes the open four, and
    // either is accepted.
    EXPECT_TRUE(r.move == 7 + 15 * 4 || r.move == 7 + 15 * 8) << r.move;
    EXPECT_NE(PositionKey, probeTable().key) << "nothing is stored";
}

TEST_F(AlphaBetaTest, WinNowAnswersWithSlotZeroEvenWhenItIsTheHashMove) {
    // The open three of the test above; a shallow entry names the quiet point
    // (8, 6), whose key of 100 puts it in slot 0 ahead of both open-four points.
    BoardGrid grid = openThree();
    prepareRoot(grid);
    // Guards the setup: the hash move is meant to be moved to the front of the candidates, so the
    // point has to be one of them.
    ASSERT_GT(Patterns.orderingValue[0][8 * GridStride + 6], 0) << "(8, 6) must be a candidate";
    storeEntry(LowerBound, 0, 8 + 15 * 6, 0);
    const SearchResult r = search(grid, 3.0);
    EXPECT_EQ(10000, r.score);
    EXPECT_EQ(8 + 15 * 6, r.move);
}

TEST_F(AlphaBetaTest, UpperBoundEntryNarrowsTheWindowBelowTheRootOnly) {
    // An UpperBound of -20 above alpha, deep enough to be used and naming no
    // move: below the root the node runs as if called with beta -19, at the
    // root as if there were no entry.
    BoardGrid grid = quietPosition();
    // The horizon that a search of depth 2 at ply 0 asks for: 5 stones + 2 = 7.
    const int need = grid.stoneCount + 2;
    struct Run {
        SearchResult result;
        int64_t nodes;
    };
    // Every run starts from fresh caches and an empty table: the pattern map
    // keeps codes from earlier searches of the same move, so a second search
    // of a position need not repeat the first.
    auto run = [&](bool withEntry, int isRoot, int beta) {
        prepareRoot(grid);
        emptyTable();
        if (withEntry)
            writeSlot(TTEntry{PositionKey, -20, UpperBound, static_cast<uint16_t>(need), -1});
        // Node counts are compared between runs, so each starts from zero.
        NodeCount = 0;
        const SearchResult r = search(grid, 2.0, isRoot, -50, beta);
        return Run{r, NodeCount};
    };
    const Run wide = run(false, 0, 10000);
    const Run narrow = run(false, 0, -19);
    // If both windows visited the same number of nodes, the equalities below would hold whether or
    // not the entry narrowed anything.
    ASSERT_NE(wide.nodes, narrow.nodes) << "the position must tell the two windows apart";

    // An upper bound of -20 means the true score is at most -20, so beta can drop from 10000 to
    // -20 + 1 = -19 without losing the result.
    const Run below = run(true, 0, 10000);
    EXPECT_EQ(narrow.nodes, below.nodes);
    EXPECT_EQ(narrow.result.score, below.result.score);
    EXPECT_EQ(narrow.result.move, below.result.move);

    const Run wideRoot = run(false, 1, 10000);
    const Run root = run(true, 1, 10000);
    EXPECT_EQ(wideRoot.nodes, root.nodes);
    EXPECT_EQ(wideRoot.result.score, root.result.score);
    EXPECT_EQ(wideRoot.result.move, root.result.move);
}

TEST_F(AlphaBetaTest, OpponentFivePointForcesTheBlock) {
    // O has four with one completing point (3, 7); X must block there.
    BoardGrid grid = gridFromRows(15, {"...............", "...............", "...............",
                                       "..XOOOO........", "...............", "...............",
                                       "...............", "...............", "...............",
                                       "...............", "..........X....", "...............",
                                       "..........X.X..", "...............", "..............."});
    // Eight stones make it X's turn, and O's row of four is already closed by X at column 2,
    // leaving a single point to block.
    prepareRoot(grid);
    const SearchResult r = search(grid, 2.0);
    EXPECT_EQ(3 + 15 * 7, r.move);
}

TEST_F(AlphaBetaTest, NodeWithoutCandidatesReturnsAndStoresUpperBound) {
    // Every line through the one empty point holds both colours.
    BoardGrid grid = emptyGrid(5);
    int32_t stones = 0;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            if (r == 2 && c == 2) continue;
            // The pattern shifts by two columns per row, which mixes the colours around the
            // centre: row 2 reads X X _ O X and column 2 reads O X _ X O.
            grid.cells[r * GridStride + c] = (c + 2 * r) % 4 < 2 ? 1 : -1;
            ++stones;
        }
    // The cells were written directly, so the count has to be set by hand; prepareRoot copies it
    // to moveCount, from which the horizon of 24 + 1 follows.
    grid.stoneCount = stones;
    prepareRoot(grid);
    const SearchResult r = search(grid, 1.0, 0);
    // One below the default alpha of -10000, so the result fails low and is stored as an upper
    // bound.
    EXPECT_EQ(-10001, r.score);
    EXPECT_EQ(-1, r.move);
    const TTEntry& e = probeTable();
    ASSERT_EQ(PositionKey, e.key);
    EXPECT_EQ(UpperBound, e.bound);
    EXPECT_EQ(-10001, e.score);
    EXPECT_EQ(24 + 1, e.horizon);
}

TEST_F(AlphaBetaTest, HorizonSearchesTacticalEvaluationsAgain) {
    struct Case {
        const char* name;
        BoardGrid grid;
    };
    // A quiet position, and one where O (to move) faces X's four-three: the
    // last mover's bonus puts the judgement inside the tactical band.
    const Case cases[] = {
        {"quiet", threeStones()},
        {"tactical", gridFromRows(15, {"..............X", "...............", "...............",
                                       "...............", "...............", "...O...........",
                                       "...OXXXX.......", "...O...........", "..........X....",
                                       ".........X.....", "...O....X......", "..O............",
                                       "...............", "...............", "..............."})},
    };
    for (const Case& k : cases) {
        BoardGrid grid = k.grid;
        prepareRoot(grid);
        // An odd number of stones means X, who starts, moved last.
        const int32_t lastMover = grid.stoneCount % 2 != 0 ? 1 : -1;
        const double e = staticEvaluation(grid, lastMover, 1);
        // The evaluation above filled the caches; clearing them lets the search compute its own
        // value from the same start.
        clearEvaluation();
        // The evaluation is from the last mover's side, so it is negated for the side to move. A
        // four together with an open three earns 3000, which lands inside the band of 1500 to
        // 6499.
        const int32_t v = static_cast<int32_t>(-e);
        const bool band = std::abs(v) >= 1500 && std::abs(v) <= 6499;
        EXPECT_EQ(std::string(k.name) == "tactical", band) << k.name << " v=" << v;
        const SearchResult r = search(grid, 0.0, 0);
        if (band) {
            // More than one node shows that the horizon was searched further instead of returning
            // the static value.
            EXPECT_GT(NodeCount, 1) << k.name;
        } else {
            EXPECT_EQ(1, NodeCount) << k.name;
            EXPECT_EQ(v, r.score) << k.name;
            const TTEntry& entry = probeTable();
            EXPECT_EQ(Exact, entry.bound);
            EXPECT_EQ(grid.stoneCount, entry.horizon) << "a horizon stores moveCount + ply";
        }
    }
}

TEST_F(AlphaBetaTest, TableEntriesAnswerWhenTheirHorizonIsDeepEnough) {
    struct Case {
        const char* name;
        int bound;
        int score;
        int horizonOverNeed;
        int alpha, beta;
        bool answered;
        int expectScore, expectMove;
    };
    // With 3 stones and depth 2 the needed horizon is 5: an entry at 5 may answer, one at 4 may
    // not. An exact entry returns its stored move 40, a bound that answers returns -1. Bounds
    // answer on equality, so a lower bound of 60 meets beta 60 while 59 does not.
    const Case cases[] = {
        {"exact", Exact, 123, 0, -10000, 10000, true, 123, 40},
        {"exact too shallow", Exact, 123, -1, -10000, 10000, false, 0, 0},
        {"upper at or below alpha", UpperBound, -50, 0, -50, 10000, true, -50, -1},
        {"upper above alpha", UpperBound, 20, 0, -50, 10000, false, 0, 0},
        {"lower at or above beta", LowerBound, 60, 3, -10000, 60, true, 60, -1},
        {"lower below beta", LowerBound, 59, 3, -10000, 60, false, 0, 0},
    };
    for (const Case& k : cases) {
        BoardGrid grid = threeStones();
        prepareRoot(grid);
        const int need = grid.stoneCount + 2;
        // The score, bound and horizon are narrowed to the entry's 16-bit fields; all values in
        // the table above fit.
        writeSlot(TTEntry{PositionKey, static_cast<int16_t>(k.score),
                          static_cast<uint16_t>(k.bound),
                          static_cast<uint16_t>(need + k.horizonOverNeed), 40});
        const SearchResult r = search(grid, 2.0, 0, k.alpha, k.beta);
        if (k.answered) {
            // A count of 1 means the entry answered at this node and no child was visited.
            EXPECT_EQ(1, NodeCount) << k.name;
            EXPECT_EQ(k.expectScore, r.score) << k.name;
            EXPECT_EQ(k.expectMove, r.move) << k.name;
        } else {
            EXPECT_GT(NodeCount, 1) << k.name;
        }
    }
}

TEST(LateMoveCounter, ExtraPliesFollowTheCarriedCounter) {
    const int expected[25] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1,
                              1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 2};
    // One counter runs through the whole loop, so each expected value depends on the calls before
    // it and the order of j matters.
    int32_t counter = 0;
    for (int j = 0; j < 25; ++j)
        EXPECT_EQ(expected[j], lateMoveExtra(counter, j)) << "j " << j;
    // With a fresh counter j 1 gives 0 extra plies, as in the table above; starting from 14 the
    // same j gives 1 and sets the counter back to 0.
    int32_t carried = 14;
    EXPECT_EQ(1, lateMoveExtra(carried, 1)) << "a child starts from its parent's counter";
    EXPECT_EQ(0, carried);
}

TEST_F(AlphaBetaTest, RootFilterWithOneOrNoAllowedMove) {
    BoardGrid grid = threeStones();
    prepareRoot(grid);
    std::memset(AllowedMoves, 0, sizeof AllowedMoves);
    AllowedMoves[9 * GridStride + 4] = 1;
    AllowedCount = 1;
    // A marker score that no search produced: getting -77 back shows that a single allowed move is
    // answered from the last result, with the move taken from the filter and not from the 0 stored
    // here.
    BestResult = SearchResult{-77, 0};
    SearchResult r = search(grid, 3.0);
    EXPECT_EQ(-77, r.score);
    EXPECT_EQ(9 + 15 * 4, r.move);
    EXPECT_NE(0, SearchAborted.load());

    // Needed again because the first search raised SearchAborted, which would otherwise still be
    // set for the second.
    prepareRoot(grid);
    std::memset(AllowedMoves, 0, sizeof AllowedMoves);
    AllowedCount = 0;
    r = search(grid, 3.0);
    EXPECT_EQ(-10000, r.score);
    EXPECT_EQ(-1, r.move);
    EXPECT_NE(0, SearchAborted.load());
    SearchAborted.store(0);
}

TEST_F(AlphaBetaTest, StopBeforeTheCallReturnsAtOnce) {
    // A position with an immediate win, so a score of 0 and no move show that the stop is looked
    // at before the win is.
    BoardGrid grid = fourInARow();
    prepareRoot(grid);
    StopHandshake.store(1);
    const SearchResult r = search(grid, 3.0);
    EXPECT_EQ(0, r.score);
    EXPECT_EQ(-1, r.move);
    EXPECT_EQ(0, NodeCount);
    EXPECT_NE(0, SearchAborted.load());
    StopHandshake.store(0);
    SearchAborted.store(0);
}

TEST_F(AlphaBetaTest, StopDuringTheRootAnswersWithALegalMoveOrTheLastResult) {
    BoardGrid grid = quietPosition();
    prepareRoot(grid);
    BestResult = SearchResult{-321, 0};
    // The search has to be still running after 50 ms for the stop to arrive in the middle of it,
    // hence the depth of 14 below.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        StopHandshake.store(2);
    });
    const SearchResult r = search(grid, 14.0);
    // Joined before the flags are read and reset, so the thread cannot raise the stop again after
    // this test has cleared it.
    stopper.join();
    EXPECT_NE(0, SearchAborted.load());
    const bool best = r.score == -321 && r.move == 0;
    // The range is checked first, so that -1 never indexes the grid. Row is move % 15 and column
    // is move / 15.
    const bool legal =
        r.move >= 0 && r.move < 225 && grid.cells[(r.move % 15) * GridStride + r.move / 15] == 0;
    EXPECT_TRUE(best || legal) << r.score << " " << r.move;
    StopHandshake.store(0);
    SearchAborted.store(0);
}

TEST_F(AlphaBetaTest, SearchAllocatesNothing) {
    BoardGrid grid = quietPosition();
    prepareRoot(grid);
    AllocationCount.store(0);
    // Counting is on only around the searches, but it includes the checks inside the fixture's
    // search. It sees operator new, not direct calls to malloc.
    CountAllocations.store(true);
    for (int d = 1; d <= 4; ++d)
        search(grid, d);
    CountAllocations.store(false);
    // Guards against an empty result: the four depths together must have done real work for a
    // count of zero allocations to mean something.
    EXPECT_GT(NodeCount, 100);
    EXPECT_EQ(0, AllocationCount.load());
}
