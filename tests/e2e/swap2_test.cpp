// The swap2 opening through the real binary, framed as tournament judges
// frame it: SWAP2BOARD, the stones placed so far in move order (with or
// without a colour field), DONE; the answer is SWAP or the stones placed, on
// one line, within the move's budget.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "EngineProcess.h"

namespace {

constexpr int ReplyTimeoutMs = 30000;

using Stone = std::pair<int, int>;

struct Swap2Reply {
    std::string line;
    std::string messages;
    long long elapsedMs = 0;
};

// Starts a game of the size and rule with the limits, then asks for a swap2
// decision on the stones; colourField adds ",1"/",2" as some judges do not.
Swap2Reply askSwap2(EngineProcess& engine, const std::vector<Stone>& stones, bool colourField,
                    const std::string& newline) {
    std::string request = "SWAP2BOARD" + newline;
    for (size_t k = 0; k < stones.size(); ++k) {
        request += std::to_string(stones[k].first) + "," + std::to_string(stones[k].second);
        if (colourField) request += k % 2 == 0 ? ",1" : ",2";
        request += newline;
    }
    request += "DONE" + newline;
    const auto start = std::chrono::steady_clock::now();
    engine.sendRaw(request);
    Swap2Reply reply;
    reply.line = engine.readReply(ReplyTimeoutMs);
    reply.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    reply.messages = engine.messages();
    return reply;
}

// Returns the stones of an answer ("x,y x,y ..."), or false when a token is
// no "x,y" pair.
bool parseStones(const std::string& line, std::vector<Stone>& stones) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        int x = -1, y = -1;
        char tail = 0;
        if (std::sscanf(word.c_str(), "%d,%d%c", &x, &y, &tail) != 2) return false;
        stones.push_back({x, y});
    }
    return true;
}

void startGame(EngineProcess& engine, int size, int rule, const std::vector<std::string>& limits) {
    ASSERT_TRUE(engine.running());
    engine.readLine(ReplyTimeoutMs);
    engine.send("START " + std::to_string(size));
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    engine.send("INFO rule " + std::to_string(rule));
    for (const std::string& line : limits)
        engine.send(line);
}

const std::vector<Stone> Three = {{7, 7}, {8, 8}, {7, 9}};
const std::vector<Stone> Five = {{7, 7}, {8, 8}, {7, 9}, {6, 8}, {9, 9}};

} // namespace

// Every decision has its shape: three stones at the start, SWAP or one or two
// stones after three, SWAP or one after five, each on the board, empty and
// distinct, whatever the framing, the board's size or the time left.
TEST(Swap2, AnswersHaveTheirShapeAndComeInTime) {
    struct Case {
        int size;
        int rule;
        std::vector<Stone> stones;
        bool colourField;
        const char* newline;
        int timeLeft; // 0: the turn limit alone
    };
    const std::vector<Stone> threeOn20 = {{10, 10}, {11, 9}, {9, 11}};
    const std::vector<Case> cases = {
        {15, 1, {}, false, "\n", 0},       {15, 1, Three, false, "\n", 0},
        {15, 1, Five, false, "\n", 0},     {15, 0, Three, true, "\r\n", 0},
        {15, 0, Five, true, "\r\n", 0},    {20, 1, {}, false, "\r\n", 0},
        {20, 1, threeOn20, true, "\n", 0}, {15, 1, {}, false, "\n", 700},
        {15, 1, Three, false, "\n", 700},  {15, 1, Five, false, "\r\n", 700},
        {15, 0, {}, true, "\n", 1},        {15, 0, Three, false, "\n", 1},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE("case " + std::to_string(k));
        EngineProcess engine;
        std::vector<std::string> limits = {"INFO timeout_turn 1000"};
        if (c.timeLeft > 0)
            limits.insert(limits.end(), {"INFO timeout_match 100000",
                                         "INFO time_left " + std::to_string(c.timeLeft)});
        startGame(engine, c.size, c.rule, limits);
        if (HasFatalFailure()) return;
        const Swap2Reply reply = askSwap2(engine, c.stones, c.colourField, c.newline);
        std::vector<Stone> placed;
        const bool swap = reply.line == "SWAP";
        ASSERT_TRUE(swap || parseStones(reply.line, placed)) << reply.line;
        if (c.stones.empty()) {
            EXPECT_EQ(3u, placed.size()) << reply.line;
        } else if (c.stones.size() == 3) {
            EXPECT_TRUE(swap || placed.size() == 1 || placed.size() == 2) << reply.line;
        } else {
            EXPECT_TRUE(swap || placed.size() == 1) << reply.line;
        }
        std::set<Stone> taken(c.stones.begin(), c.stones.end());
        for (const Stone& s : placed) {
            EXPECT_TRUE(s.first >= 0 && s.first < c.size && s.second >= 0 && s.second < c.size)
                << reply.line;
            EXPECT_TRUE(taken.insert(s).second) << reply.line << " repeats or covers a stone";
        }
        // The budget is min(time_left / 15, timeout_turn) - 100 (at least the
        // shallowest search); the margin covers sanitizer builds on a busy machine.
        const int budget =
            c.timeLeft > 0 ? std::max(std::min(c.timeLeft / 15, 1000) - 100, 0) : 900;
        EXPECT_LT(reply.elapsedMs, budget + 500) << reply.messages;
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}

// A judge starts the second player's process for its decision and writes
// START, the limits and the request while the process is stopped: START's
// work falls on the decision's clock, so the engine answers OK at once and
// brings its table in beside the decision, as for a first move.
TEST(Swap2, AFreshProcessStoppedByTheJudgeDecidesWithinItsTurn) {
#ifdef __SANITIZE_THREAD__
    // ThreadSanitizer shadows the table: its first touch costs as much as the
    // table's whole preparation did, so the two cannot be told apart here.
    GTEST_SKIP() << "the table's first touch is timed, which ThreadSanitizer slows";
#endif
    EngineProcess engine;
    ASSERT_TRUE(engine.running());
    engine.readLine(ReplyTimeoutMs); // the ready line
    kill(engine.pid(), SIGSTOP);
    std::string request = "START 15\nINFO timeout_turn 300\nINFO timeout_match 100000\n"
                          "INFO rule 1\nSWAP2BOARD\n";
    for (const Stone& s : Three)
        request += std::to_string(s.first) + "," + std::to_string(s.second) + "\n";
    engine.sendRaw(request + "DONE\n");
    usleep(200 * 1000);
    const auto continued = std::chrono::steady_clock::now();
    kill(engine.pid(), SIGCONT);
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    const std::string answer = engine.readReply(ReplyTimeoutMs);
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - continued)
                             .count();
    EXPECT_TRUE(answer == "SWAP" || answer.find(',') != std::string::npos) << answer;
    // The budget is 300 - 100 ms. In the sanitized build the answer came
    // 165-227 ms after SIGCONT; while SWAP2BOARD went unseen behind START (the
    // reader's case folding turned its digit into another byte) the whole
    // table was brought in before OK, and it came 480-840 ms after. The
    // margin is the one the other answers of this file have on a busy machine.
    EXPECT_LT(ms, 200 + 500) << engine.messages();
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}

// After three stones the second player takes the side that stands better:
// Black when White's stone is lost in a corner, White's own stone when
// Black's are.
TEST(Swap2, ClearPositionsAfterThreeStonesAreDecidedForTheBetterSide) {
    struct Case {
        std::vector<Stone> stones;
        bool swap;
    };
    const std::vector<Case> cases = {
        {{{7, 7}, {0, 0}, {8, 7}}, true},
        {{{0, 0}, {7, 7}, {14, 14}}, false},
    };
    for (const Case& c : cases) {
        EngineProcess engine;
        startGame(engine, 15, 1, {"INFO timeout_turn 1000"});
        if (HasFatalFailure()) return;
        const Swap2Reply reply = askSwap2(engine, c.stones, false, "\n");
        if (c.swap) {
            EXPECT_EQ("SWAP", reply.line) << reply.messages;
        } else {
            std::vector<Stone> placed;
            ASSERT_TRUE(parseStones(reply.line, placed)) << reply.line;
            EXPECT_EQ(1u, placed.size()) << reply.line << reply.messages;
        }
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}

// The game goes on as judges run it: a BOARD with the engine's own stones as
// 1 after its decision, then TURN.
TEST(Swap2, PlayGoesOnWithBoardAfterTheDecision) {
    EngineProcess engine;
    startGame(engine, 15, 1, {"INFO timeout_turn 500"});
    if (HasFatalFailure()) return;
    Swap2Reply reply = askSwap2(engine, {}, false, "\n");
    std::vector<Stone> opening;
    ASSERT_TRUE(parseStones(reply.line, opening));
    ASSERT_EQ(3u, opening.size());
    // The opponent adds White's stone off the proposed ones (which lie
    // within two points of the centre); the engine, Black, moves next.
    const Stone white{opening[0].first + 3, opening[0].second + 3};
    std::string board = "BOARD\n";
    board += std::to_string(opening[0].first) + "," + std::to_string(opening[0].second) + ",1\n";
    board += std::to_string(opening[1].first) + "," + std::to_string(opening[1].second) + ",2\n";
    board += std::to_string(opening[2].first) + "," + std::to_string(opening[2].second) + ",1\n";
    board += std::to_string(white.first) + "," + std::to_string(white.second) + ",2\nDONE\n";
    engine.sendRaw(board);
    const std::string move = engine.readReply(ReplyTimeoutMs);
    std::vector<Stone> moved;
    ASSERT_TRUE(parseStones(move, moved));
    ASSERT_EQ(1u, moved.size()) << move;
    std::set<Stone> taken(opening.begin(), opening.end());
    taken.insert(white);
    EXPECT_EQ(0u, taken.count(moved[0])) << move;
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}

// What is no swap2 decision is refused with one line, and the engine then
// answers the next request as before.
TEST(Swap2, RefusedListsGetOneErrorLine) {
    EngineProcess engine;
    startGame(engine, 15, 1, {"INFO timeout_turn 300"});
    if (HasFatalFailure()) return;
    const std::vector<std::vector<Stone>> refused = {
        {{7, 7}},
        {{7, 7}, {8, 8}},
        {{7, 7}, {8, 8}, {7, 9}, {6, 8}},
        {{7, 7}, {8, 8}, {7, 7}},
        {{7, 7}, {8, 8}, {15, 3}},
        {{7, 7}, {8, 8}, {7, 9}, {6, 8}, {9, 9}, {5, 5}},
    };
    for (const std::vector<Stone>& stones : refused) {
        const Swap2Reply reply = askSwap2(engine, stones, false, "\n");
        EXPECT_EQ("ERROR Swap2 board error.", reply.line) << stones.size() << " stones";
    }
    std::vector<Stone> placed;
    const Swap2Reply reply = askSwap2(engine, {}, false, "\n");
    ASSERT_TRUE(parseStones(reply.line, placed)) << reply.line;
    EXPECT_EQ(3u, placed.size()) << reply.line;
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}

// A decision whose searches the clock cuts to a first iteration or two has
// no score to take a side on: it keeps White and places its stone, as when
// White stands better, and swaps into no side it cannot judge. Three Black
// stones in the corners of 20 lines against White's in the centre: with the
// budget all but gone (time_left 600), a first iteration called them even
// and the engine swapped into the lost side, where 1000 ms place 11,11.
TEST(Swap2, DecisionsTooShallowToTrustKeepWhite) {
    const std::vector<std::vector<Stone>> cases = {
        {{0, 0}, {10, 10}, {19, 19}},
        {{0, 0}, {10, 10}, {19, 19}, {11, 11}, {0, 19}},
    };
    for (const std::vector<Stone>& stones : cases) {
        SCOPED_TRACE(std::to_string(stones.size()) + " stones");
        EngineProcess engine;
        startGame(engine, 20, 1,
                  {"INFO timeout_turn 5000", "INFO timeout_match 100000", "INFO time_left 600"});
        if (HasFatalFailure()) return;
        const Swap2Reply reply = askSwap2(engine, stones, false, "\n");
        std::vector<Stone> placed;
        ASSERT_TRUE(parseStones(reply.line, placed)) << reply.line << reply.messages;
        EXPECT_EQ(1u, placed.size()) << reply.line << reply.messages;
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}

// The best few moves a decision ranks for its own use are no lines the
// manager asked for: without multi_pv or show_pv it writes none (the
// three stones used here, even to the search, are ranked for a fifth stone, and
// 32 to 48 lines came), with either as for any move; the iteration lines
// come as ever.
TEST(Swap2, DecisionsWriteLinesOnlyWhenAsked) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"INFO multi_pv 2"}, {"INFO show_pv 1"}};
    for (const std::vector<std::string>& keys : cases) {
        SCOPED_TRACE(keys.empty() ? "no key" : keys[0]);
        EngineProcess engine;
        std::vector<std::string> limits = {"INFO timeout_turn 500"};
        limits.insert(limits.end(), keys.begin(), keys.end());
        startGame(engine, 15, 1, limits);
        if (HasFatalFailure()) return;
        const Swap2Reply reply = askSwap2(engine, Three, false, "\n");
        EXPECT_NE(std::string(EngineProcess::TimedOut), reply.line);
        int lines = 0, iterations = 0;
        std::istringstream messages(reply.messages);
        for (std::string m; std::getline(messages, m);) {
            int d = 0, score = 0, x = 0, y = 0, ms = 0;
            lines += m.compare(0, 11, "MESSAGE pv ") == 0 ? 1 : 0;
            iterations +=
                std::sscanf(m.c_str(), "MESSAGE %d;%d;(%d,%d);%d", &d, &score, &x, &y, &ms) == 5;
        }
        EXPECT_GT(iterations, 0) << reply.messages;
        if (keys.empty())
            EXPECT_EQ(0, lines) << reply.messages;
        else
            EXPECT_GT(lines, 0) << reply.messages;
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}

// The manager's STOP ends the whole decision, not only the search it finds
// running: the answer comes at once, the best the decision has by then.
// Before, the decision's next searches started with budgets of their own and
// the answer came 7.6 to 9.3 s after a STOP half a second into a 10 s turn.
// The WebAssembly engine cannot look into its input for a STOP (see the STOP
// tests of the expected lines).
TEST(Swap2, StopEndsTheWholeDecision) {
    if (!engineSeesInputWhileBusy())
        GTEST_SKIP() << "this engine cannot look into its input for a STOP";
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EngineProcess engine;
        startGame(engine, 15, 1,
                  {"INFO timeout_turn 10000", "INFO timeout_match 1000000",
                   "INFO thread_num " + std::to_string(threads)});
        if (HasFatalFailure()) return;
        std::string request = "SWAP2BOARD\n";
        for (const Stone& s : Three)
            request += std::to_string(s.first) + "," + std::to_string(s.second) + "\n";
        engine.sendRaw(request + "DONE\n");
        usleep(500 * 1000);
        const auto sent = std::chrono::steady_clock::now();
        engine.send("STOP");
        const std::string answer = engine.readReply(ReplyTimeoutMs);
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - sent)
                                 .count();
        std::vector<Stone> placed;
        EXPECT_TRUE(answer == "SWAP" || (parseStones(answer, placed) && !placed.empty())) << answer;
        // The answer comes within a few milliseconds (3-5 ms in the release
        // build); a second is far from the old answer and from a busy machine.
        EXPECT_LT(ms, 1000) << "the answer came " << ms << " ms after STOP" << engine.messages();
        // The STOP was the decision's: the next request is searched as ever.
        engine.send("INFO timeout_turn 300");
        engine.send("BOARD\n7,7,2\n8,8,1\n7,9,2\nDONE");
        EXPECT_NE(std::string(EngineProcess::TimedOut), engine.readReply(ReplyTimeoutMs));
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}
