// The best few moves never include a move the engine may not or must not
// play: Black's forbidden points under Renju, and the points the defensive
// filter ruled out against the opponent's forced win.
#include <gtest/gtest.h>

#include <vector>

#include "AI/Forbidden.h"
#include "AI/SearchControl.h"
#include "AI/SearchDriver.h"
#include "AI/ThreatLines.h"
#include "AI/TransTable.h"
#include "TestBoard.h"
#include "protocol/Random.h"

namespace {

class RankedMovesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        seedRandom(RandomSeed);
        resetKeysAndTable();
    }
    void SetUp() override {
        emptyTable();
        readyForMove();
    }
    void TearDown() override { resetRules(); }

    // Returns the stones as the record holds them: first player, then second, by turns.
    static std::vector<StonePoint> alternate(const std::vector<StonePoint>& first,
                                             const std::vector<StonePoint>& second) {
        std::vector<StonePoint> stones;
        for (size_t k = 0; k < first.size() || k < second.size(); ++k) {
            if (k < first.size()) stones.push_back(first[k]);
            if (k < second.size()) stones.push_back(second[k]);
        }
        return stones;
    }

    // Returns the first moves of every rank reported by the last search.
    static std::vector<int32_t> rankedMoves() {
        std::vector<int32_t> moves;
        for (int32_t k = 0; k < LastDriverLines.count; ++k)
            if (LastDriverLines.entry[k].line.length > 0)
                moves.push_back(LastDriverLines.entry[k].line.points[0]);
        return moves;
    }
};

TEST_F(RankedMovesTest, BlacksForbiddenPointsAreNeverRanked) {
    setRule(2);
    // Black to move: 7,7 makes a double three, 5,13 an overline.
    BoardGrid grid = requestGrid(
        alternate({{6, 7}, {8, 7}, {7, 6}, {7, 8}, {2, 13}, {3, 13}, {4, 13}, {6, 13}, {7, 13}},
                  {{2, 2}, {12, 2}, {2, 12}, {12, 12}, {0, 3}, {1, 5}, {3, 0}, {5, 1}, {13, 0}}));
    auto forbidden = [&](int32_t m) {
        buildThreatLines(grid);
        placeThreatStone(m % 15, m / 15, 1);
        const bool result = isForbidden(m % 15, m / 15) != 0;
        removeThreatStone(m % 15, m / 15);
        return result;
    };
    ASSERT_TRUE(forbidden(7 + 15 * 7));
    ASSERT_TRUE(forbidden(5 + 15 * 13));
    driveSearch(grid, DriverOptions{false, 3, false, MaxRanks, true});
    const std::vector<int32_t> moves = rankedMoves();
    EXPECT_GE(moves.size(), static_cast<size_t>(MaxRanks)) << "ten ranks in an iteration";
    for (int32_t m : moves)
        EXPECT_FALSE(forbidden(m)) << m % 15 << "," << m / 15;
}

TEST_F(RankedMovesTest, MovesRuledOutAgainstAForcedWinAreNeverRanked) {
    // White's open three on y = 7 wins unless Black stops it: only a few
    // points do, whatever the number of ranks asked for.
    BoardGrid grid = requestGrid(alternate({{0, 0}, {14, 0}, {0, 14}}, {{6, 7}, {7, 7}, {8, 7}}));
    driveSearch(grid, DriverOptions{false, 3, false, MaxRanks, true});
    ASSERT_GT(AllowedCount, 1);
    ASSERT_LT(AllowedCount, 10);
    const std::vector<int32_t> moves = rankedMoves();
    EXPECT_GE(moves.size(), 2u);
    for (int32_t m : moves)
        EXPECT_EQ(1, AllowedMoves[(m % 15) * GridStride + m / 15]) << m % 15 << "," << m / 15;
}

} // namespace
