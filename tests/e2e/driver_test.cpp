// The searched move as a manager sees it: the MESSAGE lines of the driver and
// the answer, through the real binary.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "EngineProcess.h"

namespace {

constexpr int ReplyTimeoutMs = 20000;

struct Exchange {
    std::vector<std::string> messages; // MESSAGE lines before the answer, in order
    std::string answer;
    long long elapsedMs = 0; // from the request line to the answer line
};

// Starts an engine, sends the set-up lines, then the request (a BOARD block or
// a TURN line) and collects everything up to the answer.
Exchange play(const std::vector<std::string>& setup, const std::vector<std::string>& request) {
    EngineProcess engine;
    EXPECT_TRUE(engine.running());
    EXPECT_EQ("MESSAGE Quorvanta 4.1 is ready.", engine.readLine(ReplyTimeoutMs));
    for (const std::string& line : setup) {
        engine.send(line);
        if (line.rfind("START", 0) == 0) {
            EXPECT_EQ("OK", engine.readLine(ReplyTimeoutMs));
        }
    }
    Exchange x;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& line : request)
        engine.send(line);
    for (;;) {
        std::string line = engine.readLine(ReplyTimeoutMs);
        if (line.rfind("MESSAGE", 0) == 0) {
            x.messages.push_back(line);
            continue;
        }
        x.answer = line;
        break;
    }
    x.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(10000));
    return x;
}

// Returns a BOARD block: engine stones (who 1) and opponent stones (who 2), as "x,y".
std::vector<std::string> board(const std::vector<std::string>& own,
                               const std::vector<std::string>& opponent) {
    std::vector<std::string> lines{"BOARD"};
    for (const std::string& p : own)
        lines.push_back(p + ",1");
    for (const std::string& p : opponent)
        lines.push_back(p + ",2");
    lines.push_back("DONE");
    return lines;
}

struct Iteration {
    int depth, score, row, column, ms;
};

// Returns whether the line is an iteration line "MESSAGE d;score;(r,c);ms".
bool parseIteration(const std::string& line, Iteration& it) {
    char tail = 0;
    return std::sscanf(line.c_str(), "MESSAGE %d;%d;(%d,%d);%d%c", &it.depth, &it.score, &it.row,
                       &it.column, &it.ms, &tail) == 5;
}

struct Summary {
    long long nodes, time, speed;
    int depth, ply, evaluation;
};

// Returns whether the line is the summary line of a searched move.
bool parseSummary(const std::string& line, Summary& s) {
    char tail = 0;
    return std::sscanf(line.c_str(),
                       "MESSAGE Nodes=%lld, Time=%lldms, speed=%lld, depth=%d-%d, Evaluation=%d%c",
                       &s.nodes, &s.time, &s.speed, &s.depth, &s.ply, &s.evaluation, &tail) == 6;
}

const std::vector<std::string> Corners = {"0,0", "14,0", "0,14", "14,14"};

} // namespace

TEST(SearchedMove, OwnForcedWinIsPlayedAtOnce) {
    // The engine's four on x = 7 completes at 7,7 (the first point its
    // threat search meets); no iteration runs.
    const Exchange x = play({"START 15"}, board({"7,3", "7,4", "7,5", "7,6"}, Corners));
    ASSERT_EQ(2u, x.messages.size());
    EXPECT_EQ("MESSAGE Expected time=1999900ms", x.messages[0]);
    EXPECT_EQ("MESSAGE Here it is!", x.messages[1]);
    EXPECT_EQ("7,7", x.answer);
}

TEST(SearchedMove, ExpectedTimeFollowsTheSettings) {
    const Exchange x = play({"INFO timeout_turn 500", "INFO timeout_match 3000", "START 15"},
                            board({"7,3", "7,4", "7,5", "7,6"}, Corners));
    ASSERT_FALSE(x.messages.empty());
    EXPECT_EQ("MESSAGE Expected time=100ms", x.messages[0]);
}

TEST(SearchedMove, SingleDefenceIsAnsweredAfterOneIteration) {
    // The opponent's four on x = 7 is open only at 7,7: the one point that
    // holds off his forced win.
    const Exchange x =
        play({"START 15"}, board({"7,2", "0,0", "14,0", "0,14"}, {"7,3", "7,4", "7,5", "7,6"}));
    ASSERT_EQ(3u, x.messages.size());
    EXPECT_EQ("MESSAGE Expected time=1999900ms", x.messages[0]);
    Iteration it{};
    ASSERT_TRUE(parseIteration(x.messages[1], it)) << x.messages[1];
    EXPECT_EQ(1, it.depth);
    EXPECT_EQ(0, it.score);
    EXPECT_EQ(7, it.row);
    EXPECT_EQ(7, it.column);
    Summary sum{};
    ASSERT_TRUE(parseSummary(x.messages[2], sum)) << x.messages[2];
    EXPECT_EQ(2, sum.nodes) << "the root and its pass search";
    EXPECT_EQ(1, sum.depth);
    EXPECT_EQ(0, sum.ply);
    EXPECT_EQ(0, sum.evaluation);
    if (sum.time == 0) {
        EXPECT_NE(std::string::npos, x.messages[2].find("speed=0, ")) << "no time passed";
    }
    EXPECT_EQ("7,7", x.answer);
}

TEST(SearchedMove, HopelessDefenceFallsBackOnTheHeuristic) {
    // The opponent's open four cannot be held: no root move is allowed.
    const Exchange x = play({"START 15"}, board(Corners, {"7,3", "7,4", "7,5", "7,6"}));
    ASSERT_EQ(4u, x.messages.size());
    Iteration it{};
    ASSERT_TRUE(parseIteration(x.messages[1], it)) << x.messages[1];
    EXPECT_EQ(1, it.depth);
    EXPECT_EQ(-10000, it.score);
    EXPECT_EQ(-1, it.row) << "no move shows as (-1,0)";
    EXPECT_EQ(0, it.column);
    Summary sum{};
    ASSERT_TRUE(parseSummary(x.messages[2], sum)) << x.messages[2];
    EXPECT_EQ(1, sum.depth);
    EXPECT_EQ(-10000, sum.evaluation);
    EXPECT_EQ("MESSAGE Er...", x.messages[3]);
    EXPECT_TRUE(x.answer == "7,2" || x.answer == "7,7") << x.answer;
}

TEST(SearchedMove, IterationsReportAndStopWithinTheBudget) {
    // A quiet middle game under a short clock: the budget is 100 ms while the
    // answer is settled and at most 328 ms after an unsettled iteration.
    const Exchange x =
        play({"INFO timeout_turn 500", "INFO timeout_match 3000", "START 15"}, {"TURN 7,7"});
    ASSERT_GE(x.messages.size(), 3u);
    EXPECT_EQ("MESSAGE Expected time=100ms", x.messages[0]);
    int expectedDepth = 1;
    size_t k = 1;
    for (; k < x.messages.size(); ++k) {
        Iteration it{};
        if (!parseIteration(x.messages[k], it)) break;
        EXPECT_EQ(expectedDepth++, it.depth);
    }
    EXPECT_GT(expectedDepth, 1) << "at least one iteration line";
    ASSERT_EQ(x.messages.size() - 1, k) << "the summary ends the messages";
    Summary sum{};
    ASSERT_TRUE(parseSummary(x.messages[k], sum)) << x.messages[k];
    EXPECT_LE(sum.depth, expectedDepth - 1);
    // Sanitizer builds are slower; the margin covers start-up and scheduling.
    EXPECT_LT(x.elapsedMs, 328 + 400);
    int ax = -1, ay = -1;
    char comma = 0;
    std::istringstream(x.answer) >> ax >> comma >> ay;
    EXPECT_EQ(',', comma);
    EXPECT_TRUE(ax >= 0 && ax < 15 && ay >= 0 && ay < 15 && !(ax == 7 && ay == 7)) << x.answer;
}

TEST(SearchedMove, RenjuRuleByEitherNumberRefusesTheFirstPlayersOverline) {
    // The engine is the first player (equal counts). 8,7 joins its stones on
    // y = 7 into six: a win in free style, no win for the first player under
    // Renju, which managers send as rule 2 or, as a bit mask, rule 4.
    const std::vector<std::string> own = {"5,7", "6,7", "7,7", "9,7", "10,7"};
    const std::vector<std::string> opponent = {"0,0", "14,0", "0,14", "14,14", "2,12"};
    const std::vector<std::string> limits = {"INFO timeout_turn 300", "INFO timeout_match 10000"};
    struct Case {
        int rule;
        bool overlineWins;
    };
    for (const Case c : {Case{0, true}, Case{2, false}, Case{4, false}}) {
        std::vector<std::string> setup = {"START 15", "INFO rule " + std::to_string(c.rule)};
        setup.insert(setup.end(), limits.begin(), limits.end());
        const Exchange x = play(setup, board(own, opponent));
        if (c.overlineWins) {
            EXPECT_EQ("8,7", x.answer) << "rule " << c.rule;
        } else {
            EXPECT_NE("8,7", x.answer) << "rule " << c.rule;
            EXPECT_FALSE(x.answer.empty()) << "rule " << c.rule;
        }
    }
}
