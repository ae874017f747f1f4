// The swap2 book: the openings the engine proposes stay close to even when
// its search looks deeper than the depth they were chosen at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AI/SearchControl.h"
#include "AI/SearchDriver.h"
#include "AI/Swap2.h"
#include "AI/TransTable.h"
#include "protocol/GameRecord.h"
#include "protocol/Random.h"
#include "protocol/Settings.h"

namespace {

TEST(Swap2Book, OpeningsStayEvenWhenSearchedDeeper) {
    const EngineSettings saved = Settings;
    Settings.exactFive = 1;
    Settings.renju = 0;
    seedRandom(RandomSeed);
    ASSERT_GT(Swap2BookSize, 0);
    // A spread of the book, one depth deeper than it was chosen at.
    for (int32_t k = 0; k < Swap2BookSize; k += 9) {
        const Swap2Opening& o = Swap2Book[k];
        const int32_t score = scoreOpening(15, o.whiteX, o.whiteY, o.blackX, o.blackY, 9);
        EXPECT_LE(std::abs(score), Swap2EvenMargin)
            << "opening " << k << ": White " << int(o.whiteX) << "," << int(o.whiteY) << ", Black "
            << int(o.blackX) << "," << int(o.blackY);
    }
    Settings = saved;
    Record.moveCount = 0;
    resetKeysAndTable();
}

// The book is checked at the depth asked, whatever a timed search before
// left behind: its raised soft stop ended the check after one iteration, and
// the test above, run after the driver's tests, passed in 1 ms.
TEST(Swap2Book, OpeningsAreScoredToTheDepthAsked) {
    const EngineSettings saved = Settings;
    Settings.exactFive = 1;
    Settings.renju = 0;
    seedRandom(RandomSeed);
    SoftStop.store(1);
    const Swap2Opening& o = Swap2Book[0];
    scoreOpening(15, o.whiteX, o.whiteY, o.blackX, o.blackY, 5);
    EXPECT_EQ(5, LastDriverReport.depth);
    Settings = saved;
    Record.moveCount = 0;
    resetKeysAndTable();
}

} // namespace
