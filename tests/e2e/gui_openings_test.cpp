// The analysis GUI's opening steps through the real binary, sent as the GUI
// sends them: swap2 steps 2 and 3 on a position block before them, the
// Soosorv steps with their stones after them. The GUI reads the decision from
// MESSAGE SWAP2 / MESSAGE SOOSORV lines, space-separated, and takes any line
// that is no OK/MESSAGE/DETAIL/DEBUG/ERROR/UNKNOWN/FORBID line for a move.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EngineProcess.h"

namespace {

constexpr int ReplyTimeoutMs = 30000;
constexpr int Size = 15;
constexpr int Centre = Size / 2;

using Stone = std::pair<int, int>;

// The GUI's start-up with a custom level of a one-second turn, then its rule.
void startGui(EngineProcess& engine, int rule, int turnMs) {
    ASSERT_TRUE(engine.running());
    engine.readLine(ReplyTimeoutMs); // the ready line
    for (const std::string& line :
         {std::string("info show_detail 1"), std::string("START 15 15"),
          "INFO timeout_turn " + std::to_string(turnMs),
          std::string("INFO timeout_match 100000000"), std::string("INFO time_left 100000000"),
          std::string("INFO max_depth 225"), std::string("INFO time_increment 0"),
          std::string("INFO thread_num 1"), std::string("INFO pondering 0"),
          std::string("INFO rule 0"), "INFO rule " + std::to_string(rule)})
        engine.send(line);
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
}

bool isLogLine(const std::string& line) {
    for (const char* head : {"OK", "MESSAGE", "DETAIL", "DEBUG", "ERROR", "UNKNOWN", "FORBID"})
        if (line.compare(0, std::string(head).size(), head) == 0) return true;
    return false;
}

struct StepReply {
    std::vector<std::string> lines; // the lines beginning with the prefix, in order
    std::vector<std::string> moves; // lines the GUI would take for a move
    std::string log;                // the other lines, each after a "\n"
    long long elapsedMs = 0;
};

// Sends the request and reads the lines beginning with prefix until done
// says the reply is whole, then checks that nothing more comes.
template <class Done>
StepReply askStep(EngineProcess& engine, const std::string& request, const std::string& prefix,
                  Done done) {
    const auto start = std::chrono::steady_clock::now();
    engine.sendRaw(request);
    StepReply reply;
    while (!done(reply.lines)) {
        const std::string line = engine.readLine(ReplyTimeoutMs);
        if (line == EngineProcess::TimedOut || line == EngineProcess::EndOfOutput) {
            reply.moves.push_back(line);
            break;
        }
        if (line.compare(0, prefix.size(), prefix) == 0)
            reply.lines.push_back(line);
        else if (!isLogLine(line))
            reply.moves.push_back(line);
        else
            reply.log += "\n" + line;
    }
    reply.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    if (!engine.silentFor(300)) reply.moves.push_back(engine.readLine(1000));
    return reply;
}

auto lineCount(size_t n) {
    return [n](const std::vector<std::string>& lines) { return lines.size() >= n; };
}

std::string stoneLines(const std::vector<Stone>& stones) {
    std::string text;
    for (const Stone& s : stones)
        text += std::to_string(s.first) + "," + std::to_string(s.second) + "\n";
    return text;
}

// The GUI's position block: the side to move's stones marked 1.
std::string positionBlock(const std::vector<Stone>& stones) {
    std::string text = "start 15 15\nyxboard\n";
    for (size_t k = 0; k < stones.size(); ++k) {
        const bool toMove = (stones.size() - k) % 2 == 0;
        text += std::to_string(stones[k].first) + "," + std::to_string(stones[k].second) +
                (toMove ? ",1\n" : ",2\n");
    }
    return text + "done\n";
}

// Returns whether the line is exactly head followed by the numbers, each
// after one space, as the GUI splits it; reads them into values.
bool readNumbers(const std::string& line, const std::string& head, int* values, int count) {
    if (line.compare(0, head.size(), head) != 0) return false;
    std::string rebuilt = head;
    const char* p = line.c_str() + head.size();
    for (int k = 0; k < count; ++k) {
        char* end = nullptr;
        if (*p != ' ') return false;
        values[k] = static_cast<int>(std::strtol(p + 1, &end, 10));
        p = end;
        rebuilt += " " + std::to_string(values[k]);
    }
    return rebuilt == line;
}

// Matches "<head> x y" and reads the point.
bool readPoint(const std::string& line, const std::string& head, Stone& point) {
    int xy[2];
    if (!readNumbers(line, head, xy, 2)) return false;
    point = {xy[0], xy[1]};
    return true;
}

bool onBoard(const Stone& s) {
    return s.first >= 0 && s.first < Size && s.second >= 0 && s.second < Size;
}

bool within(const Stone& s, int reach) {
    return std::abs(s.first - Centre) <= reach && std::abs(s.second - Centre) <= reach;
}

bool freeOn(const Stone& s, const std::vector<Stone>& stones) {
    return onBoard(s) && std::find(stones.begin(), stones.end(), s) == stones.end();
}

// The board's eight symmetries about its centre.
Stone turned(int symmetry, const Stone& s) {
    int x = s.first - Centre, y = s.second - Centre;
    if (symmetry & 1) x = -x;
    if (symmetry & 2) y = -y;
    if (symmetry & 4) std::swap(x, y);
    return {x + Centre, y + Centre};
}

// Whether a symmetry keeping each colour's stones maps a onto b.
bool symmetrical(const std::vector<Stone>& four, const Stone& a, const Stone& b) {
    for (int symmetry = 0; symmetry < 8; ++symmetry) {
        bool keeps = true;
        for (size_t k = 0; k < four.size() && keeps; ++k) {
            bool found = false;
            for (size_t j = k % 2; j < four.size(); j += 2)
                found = found || four[j] == turned(symmetry, four[k]);
            keeps = found;
        }
        if (keeps && turned(symmetry, a) == b) return true;
    }
    return false;
}

// A one-second turn leaves the decision 900 ms; the margin covers sanitizer
// builds on a busy machine, as for the swap2 decisions of the manager.
constexpr long long TurnLimitMs = 900 + 500;

const std::vector<Stone> Opening = {{7, 7}, {8, 8}, {6, 9}};
const std::vector<Stone> Four = {{7, 7}, {8, 7}, {9, 9}, {6, 6}};
// Each colour's stones on the centre column: the mirror across it keeps them,
// so half the points off the column have a symmetrical twin.
const std::vector<Stone> ColumnFour = {{7, 7}, {7, 8}, {7, 5}, {7, 10}};

} // namespace

// Computer Black at a new game, then White after the human's three stones,
// then the choice after the human added two: every reply in the GUI's words,
// every stone legal, each within the turn.
TEST(GuiOpenings, Swap2StepsAnswerInTheGuisWords) {
    EngineProcess engine;
    startGui(engine, 1, 1000);
    if (HasFatalFailure()) return;

    // 1. Three stones, each on the board and distinct.
    StepReply first = askStep(engine, "yxswap2step1\n", "MESSAGE SWAP2", lineCount(3));
    ASSERT_EQ(3u, first.lines.size());
    std::vector<Stone> placed;
    for (int k = 0; k < 3; ++k) {
        Stone s;
        ASSERT_TRUE(readPoint(first.lines[k], "MESSAGE SWAP2 MOVE" + std::to_string(k + 1), s))
            << first.lines[k];
        EXPECT_TRUE(freeOn(s, placed)) << first.lines[k];
        placed.push_back(s);
    }
    EXPECT_TRUE(first.moves.empty()) << first.moves[0];
    EXPECT_LT(first.elapsedMs, TurnLimitMs) << first.log;

    // 2. After the human's three: a side, or the fourth and fifth stones.
    for (const std::vector<Stone>& three : {Opening, std::vector<Stone>{{7, 7}, {0, 0}, {8, 7}},
                                            std::vector<Stone>{{0, 0}, {7, 7}, {14, 14}}}) {
        const auto whole = [](const std::vector<std::string>& lines) {
            return !lines.empty() &&
                   (lines[0].find(" SWAP1 ") != std::string::npos || lines.size() == 2);
        };
        StepReply second =
            askStep(engine, positionBlock(three) + "yxswap2step2\n", "MESSAGE SWAP2", whole);
        ASSERT_FALSE(second.lines.empty());
        EXPECT_TRUE(second.moves.empty()) << second.moves[0];
        EXPECT_LT(second.elapsedMs, TurnLimitMs) << second.log;
        if (second.lines.size() == 1) {
            EXPECT_TRUE(second.lines[0] == "MESSAGE SWAP2 SWAP1 YES" ||
                        second.lines[0] == "MESSAGE SWAP2 SWAP1 NO")
                << second.lines[0];
            continue;
        }
        std::vector<Stone> stones = three;
        for (int k = 0; k < 2; ++k) {
            Stone s;
            ASSERT_TRUE(readPoint(second.lines[k], "MESSAGE SWAP2 MOVE" + std::to_string(k + 4), s))
                << second.lines[k];
            EXPECT_TRUE(freeOn(s, stones)) << second.lines[k];
            stones.push_back(s);
        }
    }

    // 3. After the human added two: keep Black or take White.
    const std::vector<Stone> five = {{7, 7}, {8, 8}, {7, 9}, {6, 8}, {9, 9}};
    StepReply third =
        askStep(engine, positionBlock(five) + "yxswap2step3\n", "MESSAGE SWAP2", lineCount(1));
    ASSERT_EQ(1u, third.lines.size());
    EXPECT_TRUE(third.lines[0] == "MESSAGE SWAP2 SWAP2 YES" ||
                third.lines[0] == "MESSAGE SWAP2 SWAP2 NO")
        << third.lines[0];
    EXPECT_TRUE(third.moves.empty()) << third.moves[0];
    EXPECT_LT(third.elapsedMs, TurnLimitMs) << third.log;

    engine.send("end");
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}

// A Soosorv-8 game through every step under Renju: the opening inside its
// squares, the fourth stone with the number of offers, the sides, the offers
// (that many, legal, no two symmetrical) and the one kept, each within the
// turn.
TEST(GuiOpenings, SoosorvStepsAnswerInTheGuisWords) {
    EngineProcess engine;
    startGui(engine, 2, 1000);
    if (HasFatalFailure()) return;

    // 1. The opening: the centre, then the central 3x3, then the central 5x5.
    StepReply first = askStep(engine, "yxsoosorvstep1\n", "MESSAGE SOOSORV", lineCount(3));
    ASSERT_EQ(3u, first.lines.size());
    std::vector<Stone> three;
    for (int k = 0; k < 3; ++k) {
        Stone s;
        ASSERT_TRUE(readPoint(first.lines[k], "MESSAGE SOOSORV MOVE" + std::to_string(k + 1), s))
            << first.lines[k];
        EXPECT_TRUE(freeOn(s, three)) << first.lines[k];
        EXPECT_TRUE(within(s, k)) << first.lines[k];
        three.push_back(s);
    }
    EXPECT_TRUE(first.moves.empty()) << first.moves[0];
    EXPECT_LT(first.elapsedMs, TurnLimitMs) << first.log;

    // 2. Take Black or stay White, on the proposal and on a fixed opening.
    for (const std::vector<Stone>& stones : {three, Opening}) {
        StepReply second = askStep(engine, "yxsoosorvstep2\n" + stoneLines(stones) + "done\n",
                                   "MESSAGE SOOSORV", lineCount(1));
        ASSERT_EQ(1u, second.lines.size());
        EXPECT_TRUE(second.lines[0] == "MESSAGE SOOSORV SWAP1 YES" ||
                    second.lines[0] == "MESSAGE SOOSORV SWAP1 NO")
            << second.lines[0];
        EXPECT_TRUE(second.moves.empty()) << second.moves[0];
        EXPECT_LT(second.elapsedMs, TurnLimitMs) << second.log;
    }

    // 3. The fourth stone and the number of offers.
    StepReply fourth = askStep(engine, "yxsoosorvstep3\n" + stoneLines(Opening) + "done\n",
                               "MESSAGE SOOSORV", lineCount(1));
    ASSERT_EQ(1u, fourth.lines.size());
    int move4[3];
    ASSERT_TRUE(readNumbers(fourth.lines[0], "MESSAGE SOOSORV MOVE4", move4, 3)) << fourth.lines[0];
    EXPECT_TRUE(move4[2] >= 1 && move4[2] <= 8) << fourth.lines[0];
    const Stone s4 = {move4[0], move4[1]};
    EXPECT_TRUE(freeOn(s4, Opening)) << fourth.lines[0];
    EXPECT_TRUE(fourth.moves.empty()) << fourth.moves[0];
    EXPECT_LT(fourth.elapsedMs, TurnLimitMs) << fourth.log;

    // 4. Take White or stay Black, for few offers and for many.
    for (const int n : {1, 8}) {
        StepReply side = askStep(
            engine, "yxsoosorvstep4 " + std::to_string(n) + "\n" + stoneLines(Four) + "done\n",
            "MESSAGE SOOSORV", lineCount(1));
        ASSERT_EQ(1u, side.lines.size());
        EXPECT_TRUE(side.lines[0] == "MESSAGE SOOSORV SWAP2 YES" ||
                    side.lines[0] == "MESSAGE SOOSORV SWAP2 NO")
            << side.lines[0];
        EXPECT_TRUE(side.moves.empty()) << side.moves[0];
        EXPECT_LT(side.elapsedMs, TurnLimitMs) << side.log;
    }

    // 5. The offers: REFRESH, n points, DONE; on a position without symmetry
    //    and on one whose mirror pairs half the points.
    struct OfferCase {
        std::vector<Stone> four;
        int n;
    };
    const std::vector<OfferCase> offerCases = {
        {Four, 1}, {Four, 5}, {ColumnFour, 8}, {ColumnFour, 3}};
    std::vector<Stone> lastOffers;
    for (const OfferCase& c : offerCases) {
        SCOPED_TRACE("offers " + std::to_string(c.n));
        const auto whole = [](const std::vector<std::string>& lines) {
            return !lines.empty() && lines.back() == "MESSAGE SOOSORV MOVE5 DONE";
        };
        StepReply offers = askStep(
            engine, "yxsoosorvstep5 " + std::to_string(c.n) + "\n" + stoneLines(c.four) + "done\n",
            "MESSAGE SOOSORV", whole);
        ASSERT_EQ(static_cast<size_t>(c.n) + 2, offers.lines.size());
        EXPECT_EQ("MESSAGE SOOSORV MOVE5 REFRESH", offers.lines.front());
        std::vector<Stone> fifths;
        for (int k = 1; k <= c.n; ++k) {
            Stone s;
            ASSERT_TRUE(readPoint(offers.lines[k], "MESSAGE SOOSORV MOVE5", s)) << offers.lines[k];
            EXPECT_TRUE(freeOn(s, c.four)) << offers.lines[k];
            for (const Stone& other : fifths)
                EXPECT_FALSE(symmetrical(c.four, s, other)) << offers.lines[k];
            fifths.push_back(s);
        }
        EXPECT_TRUE(offers.moves.empty()) << offers.moves[0];
        EXPECT_LT(offers.elapsedMs, TurnLimitMs) << offers.log;
        lastOffers = fifths;
    }

    // 6. The offer kept, with the offers in the list of the four stones and
    //    in a list of their own.
    for (const bool ownList : {false, true}) {
        const std::string request = "yxsoosorvstep6\n" + stoneLines(ColumnFour) +
                                    (ownList ? "done\n" : "") + stoneLines(lastOffers) + "done\n";
        StepReply kept = askStep(engine, request, "MESSAGE SOOSORV", lineCount(1));
        ASSERT_EQ(1u, kept.lines.size());
        Stone s;
        ASSERT_TRUE(readPoint(kept.lines[0], "MESSAGE SOOSORV MOVE5C", s)) << kept.lines[0];
        EXPECT_NE(lastOffers.end(), std::find(lastOffers.begin(), lastOffers.end(), s))
            << kept.lines[0];
        EXPECT_TRUE(kept.moves.empty()) << kept.moves[0];
        EXPECT_LT(kept.elapsedMs, TurnLimitMs) << kept.log;
    }

    // 7. The GUI's board for stone 6 follows: the engine answers on it.
    engine.send("board\n7,7,2\n7,8,1\n7,5,2\n7,10,1\n" + std::to_string(lastOffers[0].first) + "," +
                std::to_string(lastOffers[0].second) + ",2\ndone");
    const std::string answer = engine.readReply(ReplyTimeoutMs);
    int x = -1, y = -1;
    EXPECT_TRUE(std::sscanf(answer.c_str(), "%d,%d", &x, &y) == 2 &&
                answer == std::to_string(x) + "," + std::to_string(y) && freeOn({x, y}, ColumnFour))
        << answer;

    engine.send("end");
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
}

// STOP and the GUI's yxstop end a decision of several searches at once, with
// the whole reply: a ten-second turn stopped half a second in.
TEST(GuiOpenings, StopEndsTheDecision) {
    if (!engineSeesInputWhileBusy())
        GTEST_SKIP() << "this engine cannot look into its input for a STOP";
    struct Case {
        const char* stop;
        std::string request;
        size_t lines;
    };
    const std::vector<Case> cases = {
        {"yxstop", "yxsoosorvstep5 8\n" + stoneLines(Four) + "done\n", 10},
        {"STOP", "yxsoosorvstep6\n" + stoneLines(Four) + "8,10\n10,8\n8,9\n10,9\ndone\n", 1},
        {"yxstop", positionBlock(Opening) + "yxswap2step2\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stop) + " on " + c.request.substr(0, 16));
        EngineProcess engine;
        startGui(engine, 2, 10000);
        if (HasFatalFailure()) return;
        engine.sendRaw(c.request);
        usleep(500 * 1000);
        // The swap2 step answers with one line (a side) or two (stones).
        const size_t want = c.lines;
        const auto whole = [want](const std::vector<std::string>& lines) {
            if (want > 0) return lines.size() >= want;
            return !lines.empty() &&
                   (lines[0].find(" SWAP1 ") != std::string::npos || lines.size() == 2);
        };
        StepReply reply = askStep(engine, std::string(c.stop) + "\n", "MESSAGE S", whole);
        EXPECT_TRUE(reply.moves.empty()) << reply.moves[0];
        ASSERT_FALSE(reply.lines.empty());
        // The reply came in milliseconds in the release build.
        EXPECT_LT(reply.elapsedMs, 1000)
            << "the reply came " << reply.elapsedMs << " ms after " << c.stop;
        engine.send("end");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}

// An opening step sent while the engine thinks without a limit (the GUI's
// unlimited level), as when its player starts a swap2 or Soosorv game then:
// the step is a request of its own, so the search ends on it with its one move
// line, and a yxstop sent after the step ends the step's decision, not that
// search, which would leave the step thinking for half an hour.
TEST(GuiOpenings, StepDuringASearchSupersedesItAndTakesTheYxstopAfterIt) {
    if (!engineSeesInputWhileBusy())
        GTEST_SKIP() << "this engine cannot look into its input for a yxstop";
    struct Case {
        int rule;
        std::string step;
        const char* prefix;
        size_t lines; // 0: a swap2 side (one line) or two stones
    };
    const std::vector<Case> cases = {
        {1, positionBlock(Opening) + "yxswap2step2\n", "MESSAGE SWAP2", 0},
        {1, positionBlock({{7, 7}, {8, 8}, {7, 9}, {6, 8}, {9, 9}}) + "yxswap2step3\n",
         "MESSAGE SWAP2", 1},
        {2, "yxsoosorvstep5 8\n" + stoneLines(Four) + "done\n", "MESSAGE SOOSORV", 10},
        {2, "yxsoosorvstep3\n" + stoneLines(Opening) + "done\n", "MESSAGE SOOSORV", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.substr(c.step.rfind("yx")));
        EngineProcess engine;
        startGui(engine, c.rule, 2000000);
        if (HasFatalFailure()) return;
        engine.send("yxshowforbid");
        ASSERT_EQ(0u, engine.readReply(ReplyTimeoutMs).rfind("FORBID ", 0));
        engine.sendRaw("start 15 15\nboard\n7,7,2\n8,8,1\n6,9,2\ndone\n");
        usleep(500 * 1000);
        const size_t want = c.lines;
        const auto whole = [want](const std::vector<std::string>& lines) {
            if (want > 0) return lines.size() >= want;
            return !lines.empty() &&
                   (lines[0].find(" SWAP1 ") != std::string::npos || lines.size() == 2);
        };
        const StepReply reply = askStep(engine, c.step + "yxstop\n", c.prefix, whole);
        // The search's answer, which the GUI drops, then the whole step.
        EXPECT_EQ(1u, reply.moves.size()) << reply.log;
        int x = -1, y = -1;
        EXPECT_TRUE(!reply.moves.empty() &&
                    std::sscanf(reply.moves[0].c_str(), "%d,%d", &x, &y) == 2)
            << reply.log;
        EXPECT_TRUE(want == 0 ? whole(reply.lines) : reply.lines.size() == want) << reply.log;
        EXPECT_LT(reply.elapsedMs, 3000) << reply.log;
        engine.send("end");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}

// Positions whose answer is plain decide for the side that stands better: a
// White stone lost in the corner is Black's, Black's lost in the corners are
// White's; the fourth stone names one offer when Black is lost and several
// when it leads; White keeps the corner offer, not the one that gives Black
// an open three.
TEST(GuiOpenings, ClearSoosorvPositionsAreDecidedForTheBetterSide) {
    struct Case {
        const char* name;
        std::string request;
        const char* reply; // the whole line; for MOVE4, the line up to the stone
        int fewest, most;  // for MOVE4, the offers named
    };
    const std::vector<Case> cases = {
        {"White in the corner", "yxsoosorvstep2\n7,7\n0,0\n8,8\ndone\n",
         "MESSAGE SOOSORV SWAP1 YES", 0, 0},
        {"Black in the corners", "yxsoosorvstep2\n0,0\n7,7\n14,14\ndone\n",
         "MESSAGE SOOSORV SWAP1 NO", 0, 0},
        {"one offer for a lost Black", "yxsoosorvstep3\n0,0\n7,7\n14,14\ndone\n",
         "MESSAGE SOOSORV MOVE4", 1, 1},
        {"offers for a leading Black", "yxsoosorvstep3\n7,7\n0,0\n8,7\ndone\n",
         "MESSAGE SOOSORV MOVE4", 3, 8},
        {"a leading Black keeps its side", "yxsoosorvstep4 1\n7,7\n0,0\n8,7\n14,14\ndone\n",
         "MESSAGE SOOSORV SWAP2 NO", 0, 0},
        {"a lost Black takes White", "yxsoosorvstep4 1\n0,0\n7,7\n14,14\n7,8\ndone\n",
         "MESSAGE SOOSORV SWAP2 YES", 0, 0},
        {"White keeps the corner", "yxsoosorvstep6\n7,7\n8,8\n7,8\n0,0\n7,9\n14,0\n6,7\ndone\n",
         "MESSAGE SOOSORV MOVE5C 14 0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine;
        startGui(engine, 2, 1000);
        if (HasFatalFailure()) return;
        const StepReply reply = askStep(engine, c.request, "MESSAGE SOOSORV", lineCount(1));
        ASSERT_EQ(1u, reply.lines.size());
        int move4[3] = {};
        if (c.most == 0)
            EXPECT_EQ(c.reply, reply.lines[0]) << reply.log;
        else
            EXPECT_TRUE(readNumbers(reply.lines[0], c.reply, move4, 3) && move4[2] >= c.fewest &&
                        move4[2] <= c.most)
                << reply.lines[0] << reply.log;
        engine.send("end");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}
