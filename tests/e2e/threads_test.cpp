// The parallel search through the real binary: with INFO thread_num 2 and 4
// that many threads search (no more than the processors the engine may run
// on), the root is decided as with one thread, every
// answer is a legal point within the budget, and the engine leaves cleanly.
// `make tsan` runs these with the rest of the suite, `make test-windows`
// against the Windows engine under Wine.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "Judge.h"
#include "ProcessTree.h"

namespace {

constexpr int ReplyTimeoutMs = 20000;

// The processors this process, and so the engine it starts, may run on.
int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(CPU_COUNT(&set), 1);
}

// The line that says the engine searches on fewer threads than asked.
const std::string FewerThreadsLine = "MESSAGE Searching on ";

class Threads : public testing::TestWithParam<int> {
  protected:
    // Starts an engine with the thread count of the test, the given limits
    // and a new game.
    void startEngine(EngineProcess& engine, int threads, const std::vector<std::string>& setup) {
        ASSERT_TRUE(engine.running());
        ASSERT_EQ("MESSAGE Quorvanta 4.1 is ready.", engine.readLine(ReplyTimeoutMs));
        engine.send("INFO thread_num " + std::to_string(threads));
        for (const std::string& line : setup) {
            engine.send(line);
            if (line.rfind("START", 0) == 0) {
                ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
            }
        }
    }
};

// Returns the MESSAGE lines and the answer to a BOARD block of own (who 1) and
// opponent (who 2) stones on a 15 x 15 board.
std::vector<std::string> answerTo(EngineProcess& engine, const std::vector<std::string>& own,
                                  const std::vector<std::string>& opponent) {
    engine.send("BOARD");
    for (const std::string& p : own)
        engine.send(p + ",1");
    for (const std::string& p : opponent)
        engine.send(p + ",2");
    engine.send("DONE");
    // The line on fewer threads than asked is left out: its own test reads it.
    std::vector<std::string> lines;
    for (;;) {
        lines.push_back(engine.readLine(ReplyTimeoutMs));
        if (lines.back().rfind(FewerThreadsLine, 0) == 0)
            lines.pop_back();
        else if (lines.back().rfind("MESSAGE", 0) != 0)
            return lines;
    }
}

const std::vector<std::string> Corners = {"0,0", "14,0", "0,14", "14,14"};

// Returns the processor time in seconds of every thread in the process tree.
std::vector<double> threadProcessorSeconds(pid_t root) {
    std::vector<double> seconds;
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (pid_t pid : processTree(root)) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* folder = opendir(tasks.c_str());
        if (folder == nullptr) continue;
        while (dirent* entry = readdir(folder)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)),
                             std::istreambuf_iterator<char>());
            // Fields 14 and 15, after the name in parentheses: user and system ticks.
            const size_t close = text.rfind(')');
            unsigned long long user = 0, system = 0;
            if (close != std::string::npos &&
                std::sscanf(text.c_str() + close + 1,
                            " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                            &system) == 2)
                seconds.push_back(static_cast<double>(user + system) / ticksPerSecond);
        }
        closedir(folder);
    }
    return seconds;
}

TEST_P(Threads, EveryThreadSearches) {
    // A quiet opening searched for about a second: each of the threads must
    // have spent a good part of it searching, not only the first.
    const int threads = std::min(GetParam(), usableProcessors());
    EngineProcess engine;
    startEngine(engine, GetParam(),
                {"INFO timeout_turn 3000", "INFO timeout_match 100000000", "START 15"});
    if (HasFatalFailure()) return;
    const std::vector<std::string> lines = answerTo(engine, {"7,7", "8,8"}, {"8,7", "6,6"});
    ASSERT_EQ(0u, lines.back().find_first_of("0123456789")) << lines.back();
    std::vector<double> seconds = threadProcessorSeconds(engine.pid());
    std::sort(seconds.rbegin(), seconds.rend());
    ASSERT_GE(seconds.size(), static_cast<size_t>(threads));
    // Even with the threads sharing two processors with the rest of the suite.
    EXPECT_GE(seconds[threads - 1], 0.1)
        << "processor seconds of the busiest threads: " << seconds[0] << " ... "
        << seconds[threads - 1];
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(10000));
}

TEST_P(Threads, RootIsDecidedOnceAsWithOneThread) {
    EngineProcess engine;
    startEngine(engine, GetParam(), {"START 15"});
    if (HasFatalFailure()) return;
    // The engine's own four wins at once, before any thread searches.
    std::vector<std::string> lines = answerTo(engine, {"7,3", "7,4", "7,5", "7,6"}, Corners);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("MESSAGE Here it is!", lines[1]);
    EXPECT_EQ("7,7", lines[2]);
    // The opponent's four leaves one allowed point: every thread keeps to it,
    // and the search ends after its first iteration.
    engine.send("RESTART");
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    lines = answerTo(engine, {"7,2", "0,0", "14,0", "0,14"}, {"7,3", "7,4", "7,5", "7,6"});
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("MESSAGE 1;0;(7,7);", lines[1].substr(0, 18)) << lines[1];
    EXPECT_EQ(0u, lines[2].find("MESSAGE Nodes=")) << lines[2];
    EXPECT_EQ("7,7", lines[3]);
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(10000));
}

TEST_P(Threads, GameAgainstOneThreadHasLegalAnswersWithinTheBudget) {
    const int threads = GetParam();
    // Renju with four threads: the forbidden-point tests run on every thread's views.
    const int rule = threads == 2 ? 0 : 2;
    const std::vector<std::string> setup = {"INFO timeout_turn 300", "INFO timeout_match 100000",
                                            "START 15", "INFO rule " + std::to_string(rule)};
    EngineProcess parallel;
    EngineProcess single;
    startEngine(parallel, threads, setup);
    startEngine(single, 1, setup);
    if (HasFatalFailure()) return;

    JudgeBoard board;
    clearBoard(board, 15, rule);
    EngineProcess* players[2] = {&parallel, &single};
    std::string moves;
    ASSERT_TRUE(parallel.send("BEGIN"));
    long long worstMs = 0;
    int summaries = 0;
    for (int ply = 0; ply < 225; ++ply) {
        EngineProcess& mover = *players[ply % 2];
        const auto start = std::chrono::steady_clock::now();
        const std::string reply = mover.readReply(ReplyTimeoutMs);
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        int x = -1, y = -1;
        char tail = 0;
        ASSERT_EQ(2, std::sscanf(reply.c_str(), "%d,%d%c", &x, &y, &tail))
            << reply << " after" << moves;
        ASSERT_TRUE(x >= 0 && x < 15 && y >= 0 && y < 15 && isFreePoint(board, x, y))
            << reply << " after" << moves;
        placeStone(board, x, y, ply % 2 + 1);
        moves += " " + reply;
        if (ply % 2 == 0 && ply > 0) {
            worstMs = std::max(worstMs, ms);
            summaries += mover.messages().find("MESSAGE Nodes=") != std::string::npos ? 1 : 0;
        }
        if (makesWin(board, x, y)) break;
        ASSERT_TRUE(
            players[(ply + 1) % 2]->send("TURN " + std::to_string(x) + "," + std::to_string(y)));
    }
    std::printf("%d threads against 1, rule %d:%s\n", threads, rule, moves.c_str());
    EXPECT_GT(summaries, 0) << "searched moves end with the summary line";
    // The budget is min(100000 / 7, 300) - 100 = 200 ms; sanitizer builds are
    // slower, and the margin covers scheduling on a loaded machine.
    EXPECT_LT(worstMs, 200 + 400);
    for (EngineProcess* engine : players) {
        ASSERT_TRUE(engine->send("END"));
        EXPECT_EQ(0, engine->waitExit(ReplyTimeoutMs));
    }
}

// Asked for more threads than processors, the engine says so once and
// searches on one per processor, answering within its turn.
TEST(ThreadCount, NeverMoreThreadsThanProcessors) {
    const int processors = usableProcessors();
    EngineProcess engine;
    ASSERT_TRUE(engine.running());
    ASSERT_EQ("MESSAGE Quorvanta 4.1 is ready.", engine.readLine(ReplyTimeoutMs));
    for (const char* line :
         {"INFO thread_num 64", "INFO timeout_turn 600", "INFO timeout_match 100000000"})
        engine.send(line);
    engine.send("START 15");
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    const std::vector<std::vector<std::string>> positions = {{"7,7", "8,8"}, {"7,8", "9,9"}};
    for (size_t k = 0; k < positions.size(); ++k) {
        const auto start = std::chrono::steady_clock::now();
        engine.send("BOARD");
        engine.send(positions[k][0] + ",1");
        engine.send(positions[k][1] + ",2");
        engine.send("DONE");
        std::vector<std::string> messages;
        std::string reply;
        for (;;) {
            reply = engine.readLine(ReplyTimeoutMs);
            if (reply.rfind("MESSAGE", 0) != 0) break;
            messages.push_back(reply);
        }
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        ASSERT_EQ(0u, reply.find_first_of("0123456789")) << reply;
        // The budget is 600 - 100 ms; the margin covers sanitizer builds on a loaded machine.
        EXPECT_LT(ms, 500 + 400);
        const long told = std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
            return m.rfind(FewerThreadsLine, 0) == 0;
        });
        if (processors >= 64) continue;
        EXPECT_EQ(k == 0 ? 1 : 0, told) << "told once, with the first move";
        if (k == 0 && told == 1) {
            const std::string expected = "MESSAGE Searching on " + std::to_string(processors) +
                                         " of the 64 threads asked for";
            EXPECT_EQ(0u, std::find_if(messages.begin(), messages.end(), [](const std::string& m) {
                              return m.rfind(FewerThreadsLine, 0) == 0;
                          })->find(expected));
        }
    }
    // The search's own threads: the main one, the timer and a helper per
    // further processor (a wrapper or runtime may add a few idle ones). The
    // WebAssembly engine's are Node.js threads, named as Node.js's own
    // compiler and collector threads are, which can work 0.1 s over the two
    // moves: there a searching thread is one that worked a quarter of them.
    const char* system = std::getenv("QUORVANTA_ENGINE_SYSTEM");
    const double searching = system != nullptr && std::string(system) == "web" ? 0.25 : 0.05;
    std::vector<double> seconds = threadProcessorSeconds(engine.pid());
    const long busy = std::count_if(seconds.begin(), seconds.end(),
                                    [searching](double s) { return s >= searching; });
    EXPECT_LE(busy, processors) << "threads that searched";
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(10000));
}

INSTANTIATE_TEST_SUITE_P(ParallelSearch, Threads, testing::Values(2, 4),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Threads";
                         });

} // namespace
