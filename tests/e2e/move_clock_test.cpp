// When a move's clock starts, under the four ways managers drive the engine:
// waiting for OK, writing everything into a stopped process, writing all the
// input in advance (a pipe filled at once, a command file), and stopping the
// process between moves. The search's summary line gives how long it ran;
// under a 1000 ms turn a quiet position is searched for at least a third of
// its 900 ms budget unless its clock was dated too early.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/CpuThrottle.h"
#include "tests/e2e/EngineProcess.h"
#include "tests/e2e/ProcessTree.h"

namespace {

constexpr int ReplyTimeoutMs = 30000;
// The soft stop ends the iterations once a third of the 900 ms budget has
// passed; a search dated from the right moment runs at least about that long.
constexpr long long FullSearchMs = 250;

const char* const Limits = "INFO timeout_turn 1000\nINFO timeout_match 0\n";
const char* const FirstPosition = "BOARD\n7,7,2\n8,8,1\n7,8,2\nDONE\n";
const char* const SecondPosition = "BOARD\n7,7,2\n8,7,1\n6,8,2\n8,8,1\n5,9,2\nDONE\n";

// A 300 ms turn, at which START's work before OK would pass the turn when the
// engine kept it on a request that was already waiting.
const char* const ShortTurn = "INFO timeout_turn 300\nINFO timeout_match 0\n";
constexpr long long ShortTurnMs = 300;
// What a judge's own tolerance and a loaded machine's delays add to a turn.
constexpr long long LateMs = 250;
// Busy threads beside the engine while its START brings in its table: about a
// twentieth of one processor makes that work take several hundred
// milliseconds, as it does on a busy machine.
constexpr int Hogs = 19;

long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Waits until the engine is bringing in its table (16 MiB of it resident
// beyond what it held before START): START is then at work, whenever the
// slowed engine came to read it. Returns false if that never came.
bool startIsAtWork(EngineProcess& engine, long residentBeforeKiB) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (statusValue(engine.pid(), "VmRSS") >= residentBeforeKiB + 16 * 1024) return true;
        usleep(1000);
    }
    return false;
}

// Returns the Time= of each search summary line in the output, in order.
std::vector<long long> searchTimes(const std::string& output) {
    std::vector<long long> times;
    const std::string key = "MESSAGE Nodes=";
    for (size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1)) {
        const size_t time = output.find("Time=", at);
        if (time == std::string::npos) break;
        times.push_back(std::atoll(output.c_str() + time + 5));
    }
    return times;
}

// Returns the answer lines (neither MESSAGE nor OK) of the output, in order.
std::vector<std::string> answers(const std::string& output) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < output.size()) {
        size_t end = output.find('\n', from);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(from, end - from);
        if (line.rfind("MESSAGE", 0) != 0 && line != "OK" && !line.empty()) lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

// Returns everything the engine wrote until it exited.
std::string readAll(EngineProcess& engine) {
    std::string all;
    for (;;) {
        const std::string line = engine.readLine(ReplyTimeoutMs);
        if (line == EngineProcess::EndOfOutput || line == EngineProcess::TimedOut) break;
        all += line + "\n";
    }
    return all;
}

// Returns whether the engine under test is a Windows build (run under Wine),
// which cannot tell a pipe filled in advance from a judge that suspended it.
bool windowsEngine() {
    const char* system = std::getenv("QUORVANTA_ENGINE_SYSTEM");
    return system != nullptr && std::string(system) == "windows";
}

// Both moves searched for their full time. A Windows engine cannot tell input
// written in advance from a judge that suspended it, on a pipe or from a file:
// its first move is dated from its first read, START's work included, and may
// stop short of the third of its budget by that work.
void expectTwoSearchedMoves(const std::string& output) {
    const std::vector<long long> times = searchTimes(output);
    ASSERT_EQ(2u, times.size()) << output;
    EXPECT_EQ(2u, answers(output).size()) << output;
    for (size_t k = 0; k < times.size(); ++k) {
        if (k == 0 && windowsEngine()) continue;
        EXPECT_GE(times[k], FullSearchMs) << output;
    }
}

} // namespace

// A manager that waits for OK, its INFO lines written while START is still at
// work and the position sent the moment OK comes: START costs the move nothing.
TEST(MoveClock, ManagerWaitingForOkPaysNothingForStart) {
    EngineProcess engine;
    ASSERT_TRUE(engine.running());
    engine.readLine(ReplyTimeoutMs); // the ready line
    engine.sendRaw("START 15\n");
    engine.sendRaw(Limits);
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    engine.sendRaw(FirstPosition);
    ASSERT_NE(std::string::npos, engine.readReply(ReplyTimeoutMs).find(','));
    const std::vector<long long> times = searchTimes(engine.messages());
    ASSERT_EQ(1u, times.size()) << engine.messages();
    EXPECT_GE(times[0], FullSearchMs) << engine.messages();
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}

// A judge that writes START, its limits and the position into a stopped
// process starts its clock when it continues it: START's work is on the
// first move's clock, and the answer comes within the turn from there, on
// one thread or two (the table is then brought in beside the search).
TEST(MoveClock, JudgeWritingIntoAStoppedProcessCountsStart) {
    for (int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EngineProcess engine;
        ASSERT_TRUE(engine.running());
        engine.readLine(ReplyTimeoutMs);
        kill(engine.pid(), SIGSTOP);
        engine.sendRaw(std::string("START 15\n") + Limits + "INFO thread_num " +
                       std::to_string(threads) + "\n" + FirstPosition);
        usleep(200 * 1000);
        const auto continued = std::chrono::steady_clock::now();
        kill(engine.pid(), SIGCONT);
        ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
        ASSERT_NE(std::string::npos, engine.readReply(ReplyTimeoutMs).find(','));
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - continued)
                                 .count();
        // The judge's own tolerance covers a loaded machine's delays; the
        // answer must not spend START's work on top of the budget.
        EXPECT_LT(ms, 1000 + 250) << engine.messages();
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}

// A manager that writes START and, a moment later, its limits and the first
// position without waiting for OK, while START is bringing in its table
// (slowed here as on a busy machine): the engine sees the request before it
// writes OK. It must neither finish the table before OK nor date the request
// from OK: the answer comes within the turn from the request.
TEST(MoveClock, RequestSentBeforeOkIsAnsweredWithinItsTurn) {
    // An engine that cannot look into its input finishes START first, as it
    // always did; so does the Windows engine, which sees the request but has
    // no way to bring the table in beside the search.
    if (!engineSeesInputWhileBusy() || windowsEngine())
        GTEST_SKIP() << "this engine brings its whole table in before OK";
    EngineProcess engine;
    ASSERT_TRUE(engine.running());
    engine.readLine(ReplyTimeoutMs);
    const long residentKiB = statusValue(engine.pid(), "VmRSS");
    CpuThrottle slow(engine.pid(), Hogs);
    engine.sendRaw("START 15\n");
    ASSERT_TRUE(startIsAtWork(engine, residentKiB));
    engine.sendRaw(std::string(ShortTurn) + FirstPosition);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    const long long okMs = msSince(sent);
    slow.release();
    ASSERT_NE(std::string::npos, engine.readReply(ReplyTimeoutMs).find(','));
    const long long answerMs = msSince(sent);
    EXPECT_LT(okMs, ShortTurnMs) << "OK waited for the table" << engine.messages();
    EXPECT_LT(answerMs, ShortTurnMs + LateMs) << engine.messages();
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}

// A judge that stops the engine a few milliseconds after writing START,
// while START is at work (slowed as on a busy machine), writes the
// first request and continues the process: START's work left after the
// continue is on the request's clock, which runs from the continue. OK comes
// without waiting for the whole table, and the answer within the turn, for a
// move and for a swap2 decision alike.
TEST(MoveClock, JudgeStoppingStartCountsWhatIsLeftOfIt) {
    // As above: these engines finish START first.
    if (!engineSeesInputWhileBusy() || windowsEngine())
        GTEST_SKIP() << "this engine brings its whole table in before OK";
    for (const char* request : {FirstPosition, "SWAP2BOARD\nDONE\n"}) {
        SCOPED_TRACE(request);
        EngineProcess engine;
        ASSERT_TRUE(engine.running());
        engine.readLine(ReplyTimeoutMs);
        const long residentKiB = statusValue(engine.pid(), "VmRSS");
        CpuThrottle slow(engine.pid(), Hogs);
        engine.sendRaw("START 15\n");
        ASSERT_TRUE(startIsAtWork(engine, residentKiB));
        kill(engine.pid(), SIGSTOP);
        engine.sendRaw(std::string(ShortTurn) + request);
        usleep(50 * 1000);
        const auto continued = std::chrono::steady_clock::now();
        kill(engine.pid(), SIGCONT);
        ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
        const long long okMs = msSince(continued);
        slow.release();
        const std::string answer = engine.readReply(ReplyTimeoutMs);
        const long long answerMs = msSince(continued);
        EXPECT_NE(std::string::npos, answer.find(',')) << answer;
        EXPECT_LT(okMs, ShortTurnMs) << "OK waited for the table" << engine.messages();
        EXPECT_LT(answerMs, ShortTurnMs + LateMs) << engine.messages();
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}

// Every line, START included, written before the engine reads any: each move
// still gets its budget, the first not charged with START, the second not
// dated from the first read.
TEST(MoveClock, InputWrittenInAdvanceGivesEveryMoveItsTime) {
    EngineProcess engine;
    ASSERT_TRUE(engine.running());
    engine.sendRaw(std::string(Limits) + "START 15\n" + FirstPosition + SecondPosition + "END\n");
    expectTwoSearchedMoves(readAll(engine));
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}

// The same lines read from a command file on standard input.
TEST(MoveClock, CommandFileGivesEveryMoveItsTime) {
    char path[] = "/tmp/quorvanta-commands-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream file(path);
        file << Limits << "START 15\n" << FirstPosition << SecondPosition << "END\n";
    }
    const std::string command = "'" + EngineProcess::defaultBinary() + "' < " + path;
    FILE* engine = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, engine);
    std::string output;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, engine)) > 0)
        output.append(chunk, n);
    const int status = pclose(engine);
    std::remove(path);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectTwoSearchedMoves(output);
}

// A judge that stops the process between moves writes the next request while
// it is stopped: no time before it is continued is the engine's.
TEST(MoveClock, StoppedBetweenMovesCountsFromTheContinue) {
    EngineProcess engine;
    ASSERT_TRUE(engine.running());
    engine.readLine(ReplyTimeoutMs);
    engine.sendRaw(std::string("START 15\n") + Limits);
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    engine.sendRaw(FirstPosition);
    ASSERT_NE(std::string::npos, engine.readReply(ReplyTimeoutMs).find(','));
    kill(engine.pid(), SIGSTOP);
    engine.sendRaw(SecondPosition);
    usleep(1500 * 1000);
    kill(engine.pid(), SIGCONT);
    ASSERT_NE(std::string::npos, engine.readReply(ReplyTimeoutMs).find(','));
    const std::vector<long long> times = searchTimes(engine.messages());
    ASSERT_EQ(2u, times.size()) << engine.messages();
    EXPECT_GE(times[1], FullSearchMs) << engine.messages();
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}
