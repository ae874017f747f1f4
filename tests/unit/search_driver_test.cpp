#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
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

// Returns the lines of a captured output, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class SearchDriverTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        seedRandom(RandomSeed);
        resetKeysAndTable();
    }
    void SetUp() override {
        emptyTable();
        readyForMove();
    }
    void TearDown() override {
        Settings.turnTimeout = 30000000;
        Settings.matchTime = 30000000;
    }

    // Four quiet stones, the first player to move.
    BoardGrid quietGrid() { return requestGrid(QuietStones); }
    const std::vector<StonePoint> QuietStones = {{7, 7}, {6, 6}, {8, 8}, {9, 6}};

    // Returns the Chebyshev distance from the window point m (the whole board
    // here) to the nearest quiet stone.
    int distanceToQuietStones(int32_t m) const {
        int nearest = 100;
        for (const StonePoint& p : QuietStones)
            nearest = std::min(nearest, std::max(std::abs(m % 15 - p.x), std::abs(m / 15 - p.y)));
        return nearest;
    }
};

TEST_F(SearchDriverTest, BudgetsFollowTheSettingsWithoutWrapping) {
    struct Case {
        int32_t matchTime, turnTimeout;
        int32_t expectedTime;    // the first line, and the request's first budget
        int32_t unsettledBudget; // after an iteration whose move changed
    };
    const Case cases[] = {
        {30000000, 30000000, 1999900, 4285614}, // no INFO at all
        {3000, 500, 100, 328},
        {1500, 5000, 0, 114},
        // A limit near the bottom of the 32-bit range stays at the bottom
        // rather than wrapping round to an almost endless budget.
        {30000000, INT32_MIN, INT32_MIN, INT32_MIN},
        {INT32_MIN + 5, 30000000, -143165676, -306783477},
    };
    for (const Case& k : cases) {
        Settings.matchTime = k.matchTime;
        Settings.turnTimeout = k.turnTimeout;
        BoardGrid grid = quietGrid();
        EXPECT_EQ(k.expectedTime, firstMoveBudget());
        testing::internal::CaptureStdout();
        driveSearch(grid, DriverOptions{false, 1, true});
        const std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStdout());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ("MESSAGE Expected time=" + std::to_string(k.expectedTime) + "ms", lines[0]);
        // The first iteration is settled only on move 0, which this position never picks.
        EXPECT_EQ(k.unsettledBudget, MoveBudget.load()) << k.turnTimeout << " " << k.matchTime;
    }
}

TEST_F(SearchDriverTest, IterationAndSummaryLinesDescribeTheSearch) {
    BoardGrid grid = quietGrid();
    const BoardGrid before = grid;
    testing::internal::CaptureStdout();
    const int32_t move = driveSearch(grid, DriverOptions{false, 3, true});
    const std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, std::memcmp(&before, &grid, sizeof grid)) << "the grid is left as found";

    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("MESSAGE Expected time=1999900ms", lines[0]);
    int d = 0, score = 0, row = 0, column = 0, ms = 0;
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(5, std::sscanf(lines[k].c_str(), "MESSAGE %d;%d;(%d,%d);%d", &d, &score, &row,
                                 &column, &ms))
            << lines[k];
        EXPECT_EQ(k, d);
        // Written back, the numbers give the line exactly: no stray blanks or signs.
        EXPECT_EQ("MESSAGE " + std::to_string(d) + ";" + std::to_string(score) + ";(" +
                      std::to_string(row) + "," + std::to_string(column) + ");" +
                      std::to_string(ms),
                  lines[k]);
    }
    // The last iteration line names the answer by window row and column.
    EXPECT_EQ(move % 15, row);
    EXPECT_EQ(move / 15, column);

    long long nodes = 0, time = 0, speed = 0;
    int depth = 0, ply = 0, evaluation = 0;
    char end = 0;
    ASSERT_EQ(6, std::sscanf(lines[4].c_str(),
                             "MESSAGE Nodes=%lld, Time=%lldms, speed=%lld, depth=%d-%d, "
                             "Evaluation=%d%c",
                             &nodes, &time, &speed, &depth, &ply, &evaluation, &end))
        << lines[4];
    EXPECT_EQ("MESSAGE Nodes=" + std::to_string(nodes) + ", Time=" + std::to_string(time) +
                  "ms, speed=" + std::to_string(speed) + ", depth=" + std::to_string(depth) + "-" +
                  std::to_string(ply) + ", Evaluation=" + std::to_string(evaluation),
              lines[4]);
    EXPECT_EQ(NodeCount, nodes);
    EXPECT_EQ(time <= 0 ? 0 : nodes * 1000 / time, speed);
    EXPECT_EQ(3, depth) << "three iterations ended unaborted";
    EXPECT_EQ(DeepestPly, ply);
    EXPECT_EQ(score, evaluation);
    EXPECT_EQ(0, SearchAborted.load()) << "the summary lowers the flag";
    EXPECT_EQ(0, grid.cells[(move % 15) * GridStride + move / 15]);
}

TEST_F(SearchDriverTest, OwnForcedWinAnswersBeforeAnyIteration) {
    // The first player has an open four in row 7: (7, 2) and (7, 7) complete it.
    BoardGrid grid =
        requestGrid({{7, 3}, {0, 0}, {7, 4}, {0, 14}, {7, 5}, {14, 0}, {7, 6}, {14, 14}});
    testing::internal::CaptureStdout();
    const int32_t move = searchDriver(grid);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("MESSAGE Expected time=1999900ms\nMESSAGE Here it is!\n", out);
    EXPECT_TRUE(move == 7 + 15 * 2 || move == 7 + 15 * 7) << move;
    EXPECT_EQ(2, StopHandshake.load()) << "the request returns only after the timer has ended";
}

TEST_F(SearchDriverTest, NoTimeStillGivesAnEmptyPointAndEndsTheTimer) {
    // min(1500 / 15, 5000) - 100 = 0: the timer stops everything at its first tick.
    Settings.matchTime = 1500;
    Settings.turnTimeout = 5000;
    BoardGrid grid = quietGrid();
    testing::internal::CaptureStdout();
    const int32_t move = searchDriver(grid);
    const std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStdout());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("MESSAGE Expected time=0ms", lines[0]);
    ASSERT_TRUE(move >= 0 && move < 225) << move;
    EXPECT_EQ(0, grid.cells[(move % 15) * GridStride + move / 15]);
    // Cut before it could search a root move, the search names none and the
    // heuristic chooser answers: never the window's first point (0, 0).
    EXPECT_LE(distanceToQuietStones(move), 2) << move;
    EXPECT_EQ(2, StopHandshake.load());
    EXPECT_EQ(0, SearchAborted.load());
}

TEST_F(SearchDriverTest, StopAnywhereInTheFirstIterationAnswersNearTheStones) {
    // The hard stop is swept across a one-iteration search, from before the
    // threat searches to past its end. Wherever it lands the answer must be a
    // point next to the stones: in particular a stop inside the root search
    // before its first move is finished leaves the iteration without a move,
    // and the heuristic chooser, not the window's first point, must answer.
    // That window is some microseconds wide; a sweep hits it about every
    // other time on a busy machine, so the sweep is made three times.
    using Clock = std::chrono::steady_clock;
    BoardGrid grid = quietGrid();
    double fullNs = 1e18; // an uncut search, the quickest of a few
    for (int k = 0; k < 5; ++k) {
        emptyTable();
        const Clock::time_point start = Clock::now();
        driveSearch(grid, DriverOptions{false, 1, false});
        fullNs = std::min(fullNs,
                          std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    constexpr int Steps = 400;
    for (int k = 0; k < 3 * Steps; ++k) {
        emptyTable();
        StopHandshake.store(0);
        grid = quietGrid();
        // The stopper spins from the start, so no thread start-up blurs the moment.
        const int64_t delayNs = static_cast<int64_t>(fullNs * 1.1 * (k % Steps) / Steps);
        std::atomic<int64_t> startNs{0};
        std::thread stopper([&startNs, delayNs] {
            int64_t from = 0;
            while ((from = startNs.load()) == 0) {
            }
            while (Clock::now().time_since_epoch().count() < from + delayNs) {
            }
            StopHandshake.store(2);
        });
        startNs.store(Clock::now().time_since_epoch().count());
        const int32_t move = driveSearch(grid, DriverOptions{false, 1, false});
        stopper.join();
        ASSERT_TRUE(move >= 0 && move < 225) << "stop after " << delayNs << " ns: " << move;
        EXPECT_EQ(0, grid.cells[(move % 15) * GridStride + move / 15]) << delayNs;
        EXPECT_LE(distanceToQuietStones(move), 2)
            << "stop after " << delayNs << " ns, " << LastDriverReport.nodes << " nodes: " << move;
    }
    StopHandshake.store(0);
}

TEST_F(SearchDriverTest, ClockRunsFromTheRequestsArrival) {
    // The request came 10 s ago: the 4.9 s budget was spent before the search
    // began, so the timer's first tick ends it (a timer that started its own
    // clock would let it run for a third of the budget first).
    Settings.turnTimeout = 5000;
    BoardGrid grid = quietGrid();
    const auto start = std::chrono::steady_clock::now();
    RequestArrivalMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count() -
        10000;
    testing::internal::CaptureStdout();
    const int32_t move = searchDriver(grid);
    testing::internal::GetCapturedStdout();
    RequestArrivalMs = 0;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_LT(elapsed.count(), 1000);
    ASSERT_TRUE(move >= 0 && move < 225) << move;
    EXPECT_EQ(0, grid.cells[(move % 15) * GridStride + move / 15]);
    EXPECT_LE(distanceToQuietStones(move), 2) << move;
}

} // namespace
