// The parallel search: the shared table under concurrent stores, and the
// driver with helper threads. `make tsan` runs these under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "AI/MoveRequest.h"
#include "AI/SearchControl.h"
#include "AI/SearchDriver.h"
#include "AI/TransTable.h"
#include "TestBoard.h"
#include "protocol/GameRecord.h"
#include "protocol/Random.h"
#include "protocol/Settings.h"

namespace {

// Fields that follow from the key, so that a reader can tell whether what it
// found for a key was written for that key.
int16_t scoreFor(uint64_t key) {
    return static_cast<int16_t>(key % 20001) - 10000;
}
int16_t moveFor(uint64_t key) {
    return static_cast<int16_t>((key >> 7) % 400);
}
uint16_t horizonFor(uint64_t key) {
    return static_cast<uint16_t>((key >> 20) % 300);
}

TEST(SharedTableTest, SlotWithTheWordsOfTwoEntriesIsNoHit) {
    seedRandom(RandomSeed);
    resetKeysAndTable();
    // Two positions of one slot, as two threads would write it at once.
    const uint64_t a = 0x1111000000000042ULL;
    const uint64_t b = 0x2222000000000042ULL;
    PositionKey = a;
    storeEntry(Exact, 120, 33, 50);
    const TTSlot fromA = TranspositionTable[a & (TableSize - 1)];
    PositionKey = b;
    storeEntry(LowerBound, -40, 201, 50);
    const TTSlot fromB = TranspositionTable[b & (TableSize - 1)];

    TTSlot& slot = TranspositionTable[a & (TableSize - 1)];
    for (const TTSlot& torn :
         {TTSlot{fromA.keyXorData, fromB.data}, TTSlot{fromB.keyXorData, fromA.data}}) {
        slot = torn;
        for (uint64_t key : {a, b}) {
            PositionKey = key;
            EXPECT_NE(probeTable().key, key) << "a torn slot answered for " << std::hex << key;
        }
    }
    slot = fromB;
    PositionKey = b;
    EXPECT_EQ(probeTable().key, b);
    EXPECT_EQ(probeTable().move, 201);
}

TEST(SharedTableTest, ConcurrentStoresNeverGiveAWrongHit) {
    seedRandom(RandomSeed);
    resetKeysAndTable();
    // 64 keys with the same low bits in groups of eight crowd eight slots,
    // so that the threads keep writing and reading the same slots at once.
    constexpr int Threads = 4;
    constexpr int Rounds = 200000;
    uint64_t keys[64];
    for (int k = 0; k < 64; ++k)
        keys[k] = (0x9e3779b97f4a7c15ULL * static_cast<uint64_t>(k + 1) & ~(TableSize - 1)) |
                  static_cast<uint64_t>(k % 8);
    std::atomic<int32_t> wrongHits{0};
    std::atomic<int32_t> hits{0};
    auto work = [&](int id) {
        uint64_t state = 0x9e3779b97f4a7c15ULL * static_cast<uint64_t>(id + 1);
        int32_t wrong = 0, found = 0;
        for (int i = 0; i < Rounds; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const uint64_t key = keys[(state >> 33) % 64];
            PositionKey = key;
            if ((state >> 60) % 2 == 0) {
                writeSlot(TTEntry{key, scoreFor(key), Exact, horizonFor(key), moveFor(key)});
                continue;
            }
            const TTEntry e = probeTable();
            if (e.key != key) continue;
            ++found;
            if (e.score != scoreFor(key) || e.move != moveFor(key) ||
                e.horizon != horizonFor(key) || e.bound != Exact)
                ++wrong;
        }
        wrongHits += wrong;
        hits += found;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_GT(hits.load(), Threads * Rounds / 100) << "the probes must find entries";
    EXPECT_EQ(0, wrongHits.load()) << "of " << hits.load() << " hits";
    emptyTable();
}

class ParallelDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        seedRandom(RandomSeed);
        resetKeysAndTable();
        readyForMove();
    }
    void TearDown() override {
        applyInfo("thread_num", 1);
        Settings.turnTimeout = 30000000;
        Settings.matchTime = 30000000;
    }
};

TEST_F(ParallelDriverTest, HelpersSearchAndStopForEveryThreadCount) {
    const std::vector<StonePoint> stones = {{7, 7}, {6, 6}, {8, 8}, {9, 6}, {8, 6}};
    for (int threads : {4, 2, 1, 8, 2}) {
        Settings.threadNum = threads; // past the processors too: the driver must cope
        emptyTable();
        BoardGrid grid = requestGrid(stones);
        const BoardGrid before = grid;
        const int32_t move = driveSearch(grid, DriverOptions{false, 5, false});
        EXPECT_EQ(0, std::memcmp(&before, &grid, sizeof grid)) << threads;
        EXPECT_EQ(computeRootKey(grid), PositionKey) << threads;
        ASSERT_TRUE(move >= 0 && move < 225) << threads;
        EXPECT_EQ(0, grid.cells[(move % 15) * GridStride + move / 15]) << threads;
        EXPECT_EQ(5, LastDriverIterations.count) << threads;
        EXPECT_EQ(5, LastDriverReport.depth) << threads;
        EXPECT_GE(LastDriverReport.nodes, NodeCount) << "the summary counts every thread";
        EXPECT_EQ(0, HelpersStop.load()) << "the helpers are stopped and the flag is down";
        EXPECT_EQ(0, SearchAborted.load());
    }
}

TEST_F(ParallelDriverTest, TheRootIsDecidedBeforeTheHelpersStart) {
    // The second player's four at x = 7 is open only at (7, 7), the one root
    // move that holds off his win: the search ends after its first iteration.
    Settings.threadNum = 4;
    BoardGrid grid = requestGrid(
        {{7, 2}, {7, 3}, {0, 0}, {7, 4}, {14, 0}, {7, 5}, {0, 14}, {7, 6}, {14, 14}, {3, 3}});
    const int32_t move = driveSearch(grid, DriverOptions{false, 6, false});
    EXPECT_EQ(7 + 15 * 7, move);
    EXPECT_EQ(1, LastDriverIterations.count);
    // The engine's own four is played at once.
    grid = requestGrid({{7, 3}, {0, 0}, {7, 4}, {14, 0}, {7, 5}, {0, 14}, {7, 6}, {14, 14}});
    const int32_t win = driveSearch(grid, DriverOptions{false, 6, false});
    EXPECT_TRUE(win == 7 + 15 * 7 || win == 7 + 15 * 2) << win;
    EXPECT_EQ(1, LastDriverReport.threatWin);
}

TEST_F(ParallelDriverTest, TimerStopsEveryThreadWithinTheBudget) {
    // 300 ms for the move under a clock that never settles the search.
    Settings.turnTimeout = 400;
    Settings.threadNum = 4;
    BoardGrid grid = requestGrid({{7, 7}, {6, 6}, {8, 8}, {9, 6}, {8, 6}, {6, 8}});
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    const int32_t move = searchDriver(grid);
    testing::internal::GetCapturedStdout();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    ASSERT_TRUE(move >= 0 && move < 225);
    EXPECT_EQ(0, grid.cells[(move % 15) * GridStride + move / 15]);
    // Sanitizer builds are slower; the margin covers scheduling on a loaded machine.
    EXPECT_LT(ms, 300 + 400);
    EXPECT_EQ(2, StopHandshake.load());
    EXPECT_EQ(0, HelpersStop.load());
}

} // namespace
