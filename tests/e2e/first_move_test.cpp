// The first move of a fresh engine process: the table is in memory before
// START is answered, a search cut before it has looked at a root move still
// answers next to the stones, the clock does not run while the process is
// stopped waiting for its request, and a first search that runs while the
// table is still coming in does not wait for it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/CpuThrottle.h"
#include "tests/e2e/EngineProcess.h"
#include "tests/e2e/ProcessTree.h"

namespace {

constexpr int ReplyTimeoutMs = 30000;
const char* const ReadyLine = "MESSAGE Quorvanta 4.1 is ready.";

// Returns the largest resident memory (VmRSS, KiB) in the engine's process tree.
long largestResidentKiB(pid_t root) {
    long largest = -1;
    for (pid_t pid : processTree(root))
        largest = std::max(largest, statusValue(pid, "VmRSS"));
    return largest;
}

// Starts an engine and checks its ready line.
void expectReady(EngineProcess& engine) {
    ASSERT_TRUE(engine.running());
    ASSERT_EQ(ReadyLine, engine.readLine(ReplyTimeoutMs));
}

struct Stone {
    int x, y, who; // who 1: the engine's, 2: the opponent's
};

std::string boardBlock(const std::vector<Stone>& stones) {
    std::string text = "BOARD\n";
    for (const Stone& s : stones)
        text +=
            std::to_string(s.x) + "," + std::to_string(s.y) + "," + std::to_string(s.who) + "\n";
    return text + "DONE\n";
}

// Returns the Chebyshev distance from (x, y) to the nearest stone.
int distanceToStones(int x, int y, const std::vector<Stone>& stones) {
    int nearest = 1000;
    for (const Stone& s : stones)
        nearest = std::min(nearest, std::max(std::abs(x - s.x), std::abs(y - s.y)));
    return nearest;
}

// Returns the value of "key=" in the summary line among messages, or -1.
long long summaryValue(const std::string& messages, const std::string& key) {
    const size_t line = messages.find("MESSAGE Nodes=");
    if (line == std::string::npos) return -1;
    const size_t at = messages.find(key + "=", line);
    if (at == std::string::npos) return -1;
    return std::atoll(messages.c_str() + at + key.size() + 1);
}

// Returns the milliseconds from the start of the search at which the
// iteration of the given depth ended (its line "MESSAGE d;score;(x,y);ms"
// among messages), or -1.
long long iterationMs(const std::string& messages, int depth) {
    const std::string key = "\nMESSAGE " + std::to_string(depth) + ";";
    const size_t line = messages.find(key);
    if (line == std::string::npos) return -1;
    const size_t end = messages.find('\n', line + 1);
    const size_t last = messages.rfind(';', end);
    if (last == std::string::npos || last < line) return -1;
    return std::atoll(messages.c_str() + last + 1);
}

// Stops the process and waits until it has stopped.
void stopProcess(pid_t pid) {
    kill(pid, SIGSTOP);
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
}

void pauseMs(int ms) {
    usleep(static_cast<useconds_t>(ms) * 1000);
}

const std::vector<Stone> TwoStones = {{7, 7, 2}, {8, 8, 1}};
const std::vector<Stone> QuietMiddle = {{7, 7, 1}, {8, 7, 2}, {8, 8, 1}, {6, 6, 2},
                                        {6, 8, 1}, {9, 9, 2}, {9, 6, 1}, {7, 9, 2}};
const std::vector<Stone> LargeBoard = {{10, 10, 2}, {11, 11, 1}, {9, 11, 2}};

} // namespace

TEST(FirstMove, TableIsResidentRightAfterTheFirstOk) {
    // No timing: once START is answered, the 256 MiB table must already be in
    // the process's memory, not faulted in by the first searches.
    EngineProcess engine;
    expectReady(engine);
    ASSERT_TRUE(engine.send("START 15"));
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    const long kib = largestResidentKiB(engine.pid());
    EXPECT_GE(kib, 256L * 1024) << "resident KiB right after the first OK";
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}

TEST(FirstMove, TinyBudgetsAnswerNextToTheStones) {
    // Fresh processes under budgets that cut the first iteration short, at any
    // point of it: the answer must still be a move chosen near the stones,
    // never the corner of the search window (four points from every stone).
    enum class Stop { None, AfterPosition, AfterSearchStarts };
    struct Case {
        int size;
        const std::vector<Stone>* stones;
        std::vector<std::string> limits;
        Stop stop;
    };
    const std::vector<Case> cases = {
        {15, &TwoStones, {"INFO timeout_turn 1"}, Stop::None},
        {15, &QuietMiddle, {"INFO timeout_turn 1"}, Stop::None},
        {20, &LargeBoard, {"INFO timeout_turn 1"}, Stop::None},
        {15, &QuietMiddle, {"INFO timeout_turn 50"}, Stop::None},
        {15, &QuietMiddle, {"INFO timeout_turn 100"}, Stop::None},
        {15, &TwoStones, {"INFO timeout_turn 101"}, Stop::None},
        {15, &QuietMiddle, {"INFO timeout_turn 102"}, Stop::None},
        {15, &QuietMiddle, {"INFO timeout_turn 105"}, Stop::None},
        {20, &LargeBoard, {"INFO timeout_turn 110"}, Stop::None},
        {15, &QuietMiddle, {"INFO timeout_turn 120"}, Stop::None},
        {15, &QuietMiddle, {"INFO timeout_match 100000", "INFO time_left 0"}, Stop::None},
        {15, &QuietMiddle, {"INFO timeout_match 100000", "INFO time_left 720"}, Stop::None},
        {20, &LargeBoard, {"INFO timeout_match 100000", "INFO time_left 800"}, Stop::None},
        {15, &QuietMiddle, {"INFO timeout_turn 120"}, Stop::AfterPosition},
        {15, &TwoStones, {"INFO timeout_turn 300"}, Stop::AfterPosition},
        {15, &QuietMiddle, {"INFO timeout_turn 300"}, Stop::AfterSearchStarts},
        {20, &LargeBoard, {"INFO timeout_turn 300"}, Stop::AfterSearchStarts},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE("case " + std::to_string(k));
        EngineProcess engine;
        expectReady(engine);
        engine.send("START " + std::to_string(c.size));
        ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
        for (const std::string& line : c.limits)
            engine.send(line);
        engine.sendRaw(boardBlock(*c.stones));
        if (c.stop == Stop::AfterPosition) {
            // As an overloaded machine deschedules a process, and longer than the budget.
            kill(engine.pid(), SIGSTOP);
            pauseMs(300);
            kill(engine.pid(), SIGCONT);
        } else if (c.stop == Stop::AfterSearchStarts) {
            std::string line;
            do {
                line = engine.readLine(ReplyTimeoutMs);
            } while (line.compare(0, 22, "MESSAGE Expected time=") != 0 &&
                     line != EngineProcess::TimedOut && line != EngineProcess::EndOfOutput);
            kill(engine.pid(), SIGSTOP);
            pauseMs(300);
            kill(engine.pid(), SIGCONT);
        }
        const std::string answer = engine.readReply(ReplyTimeoutMs);
        int x = -1, y = -1;
        char tail = 0;
        ASSERT_EQ(2, std::sscanf(answer.c_str(), "%d,%d%c", &x, &y, &tail)) << answer;
        EXPECT_TRUE(x >= 0 && x < c.size && y >= 0 && y < c.size) << answer;
        const int distance = distanceToStones(x, y, *c.stones);
        EXPECT_GE(distance, 1) << answer << " is occupied";
        EXPECT_LE(distance, 2) << answer << engine.messages();
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}

TEST(FirstMove, ClockDoesNotRunWhileTheProcessIsStoppedBeforeTheRequest) {
    // A judge that forbids thinking on the opponent's time stops the engine,
    // writes the request and starts its clock when it continues the process:
    // the time stopped is not the engine's. A clock that counted it would see
    // the 900 ms budget spent at its first tick and end the search at once;
    // a third of the budget must instead pass before it stops iterating.
    EngineProcess engine;
    expectReady(engine);
    engine.send("START 15");
    engine.send("INFO timeout_turn 1000");
    engine.send("INFO timeout_match 100000000");
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    // Time to reach its wait for input.
    pauseMs(200);
    kill(engine.pid(), SIGSTOP);
    engine.sendRaw(boardBlock(QuietMiddle));
    pauseMs(1500);
    kill(engine.pid(), SIGCONT);
    const std::string answer = engine.readReply(ReplyTimeoutMs);
    EXPECT_NE(std::string::npos, answer.find(',')) << answer;
    const long long searchMs = summaryValue(engine.messages(), "Time");
    EXPECT_GE(searchMs, 200) << engine.messages();
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}

TEST(FirstMove, FirstSearchUnderAJudgeDoesNotWaitForTheTable) {
    // A judge that stops its engines starts the process, stops it, writes
    // START, the limits and the first position and continues it: START's
    // table is still coming into memory while the first search runs. A
    // search that brought in each page it touched itself (most of the
    // 256 MiB at its first probes) spent its first iterations on them: on a
    // cold machine a first move reached 201 nodes in 310 ms. Here the engine
    // gets a tenth of a processor, so that what those pages cost shows as it
    // does there: its first iteration ended 86-1054 ms into the search (the
    // second often never came). One that keeps to the part of the table in
    // memory ends it within milliseconds, a wait for the processor aside.
    EngineProcess engine;
    ASSERT_TRUE(engine.running());
    stopProcess(engine.pid());
    CpuThrottle slow(engine.pid(), 9);
    engine.sendRaw("START 15\nINFO timeout_turn 1000\nINFO timeout_match 0\n" +
                   boardBlock(QuietMiddle));
    kill(engine.pid(), SIGCONT);
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    ASSERT_NE(std::string::npos, engine.readReply(ReplyTimeoutMs).find(','));
    slow.release();
    const long long firstIterationMs = iterationMs(engine.messages(), 1);
    EXPECT_GE(firstIterationMs, 0) << engine.messages();
    EXPECT_LT(firstIterationMs, 75) << engine.messages();
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}
