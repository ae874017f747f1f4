// Pondering (INFO pondering 1): after its answer the engine goes on searching
// the position after the reply it expects, writing nothing, and any line it
// is sent ends that search at once. Whether it ponders is read from the
// processor time it spends while it has nothing to answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/EngineProcess.h"
#include "tests/e2e/ProcessTree.h"

namespace {

constexpr int ReplyTimeoutMs = 30000;
const char* const Limits = "INFO timeout_turn 1000\nINFO timeout_match 0\n";
// Openings whose search to the last iteration takes far longer than any
// bound below: a ponder of one is never over by itself while a test watches.
// In the second the engine makes three (8,6 beside 8,7 and 8,8) and expects
// it blocked: the line it reports holds that reply.
const char* const Position = "BOARD\n7,7,2\n8,8,1\n7,8,2\nDONE\n";
const char* const ThreePosition = "BOARD\n7,7,2\n8,7,1\n6,8,2\n8,8,1\n5,9,2\nDONE\n";
const char* const ThreeStones[] = {"7,7", "8,7", "6,8", "8,8", "5,9"};
// Processor time that only a search spends: an idle engine waiting for its
// input spends none.
constexpr long long PonderingCpuMs = 300;
constexpr long long IdleCpuMs = 60;
// How soon a command sent during a ponder is answered, on a loaded machine.
constexpr long long PromptMs = 500;
// The soft stop ends the iterations once a third of the 900 ms budget has
// passed since the request came, which the engine dates from its last look
// into its input before it: a search dated so answers well after this. One
// whose clock ran from the answer before the ponder answers at once.
constexpr long long FullSearchMs = 150;
// What a loaded machine's delays add to a turn.
constexpr long long LateMs = 250;
// How soon the engine ends once its input is closed, the sanitizers' work at
// exit included: a ponder of the positions here would go on for minutes.
constexpr long long ExitMs = 5000;

long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Returns the processor time (user and system, ms) the engine and the
// processes it started have spent so far.
long long cpuMs(pid_t root) {
    long long ticks = 0;
    for (pid_t pid : processTree(root)) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t name = text.rfind(')');
        if (name == std::string::npos || name + 2 > text.size()) continue;
        // Fields 14 and 15 are utime and stime; the text after the name starts at field 3.
        std::istringstream fields(text.substr(name + 2));
        std::string field;
        for (int k = 3; k <= 15 && fields >> field; ++k)
            if (k >= 14) ticks += std::atoll(field.c_str());
    }
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// Waits, while the engine writes nothing, until it has spent cpuMs of
// processor time beyond what it had (true), or timeoutMs has passed (false).
bool pondersSilently(EngineProcess& engine, long long spentMs, int timeoutMs) {
    const long long before = cpuMs(engine.pid());
    const auto start = std::chrono::steady_clock::now();
    while (msSince(start) < timeoutMs) {
        EXPECT_TRUE(engine.silentFor(50)) << "written while pondering";
        if (cpuMs(engine.pid()) - before >= spentMs) return true;
    }
    return false;
}

// Starts the engine, answers the position with the given INFO lines and
// returns the answer's MESSAGE lines.
std::string answerPosition(EngineProcess& engine, const std::string& infos,
                           const char* position = Position) {
    engine.readLine(ReplyTimeoutMs); // the ready line
    engine.sendRaw(std::string("START 15\n") + Limits + infos);
    EXPECT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    engine.sendRaw(position);
    const std::string answer = engine.readReply(ReplyTimeoutMs);
    EXPECT_NE(std::string::npos, answer.find(',')) << answer;
    return engine.messages();
}

// Returns the points of the last reported line ("pv ... line=x,y x,y ...").
std::vector<std::string> lastLine(const std::string& output) {
    std::vector<std::string> points;
    const size_t at = output.rfind("line=");
    if (at == std::string::npos) return points;
    std::istringstream line(output.substr(at + 5, output.find('\n', at) - at - 5));
    for (std::string point; line >> point;)
        points.push_back(point);
    return points;
}

// Returns whether text is "x,y" with both on a 15 x 15 board.
bool isBoardPoint(const std::string& text) {
    int x = -1, y = -1;
    char tail = 0;
    return std::sscanf(text.c_str(), "%d,%d%c", &x, &y, &tail) == 2 && x >= 0 && x < 15 && y >= 0 &&
           y < 15;
}

// Waits quietMs and returns whether the engine wrote nothing and spent
// next to no processor time meanwhile: it neither searches nor ponders.
bool idle(EngineProcess& engine, int quietMs) {
    const long long before = cpuMs(engine.pid());
    const bool silent = engine.silentFor(quietMs);
    return silent && cpuMs(engine.pid()) - before < IdleCpuMs;
}

} // namespace

// Pondering is off unless asked for, and off again after INFO pondering 0.
// Asked for, the engine searches after its answer (where it can see its
// input meanwhile) and writes nothing. A command sent meanwhile is answered
// at once; after one that leaves the game as it was (the GUI queries its
// database after every answer) it ponders on, after yxstop it does not.
TEST(Ponder, SearchesInSilenceAndYieldsToEveryCommand) {
    struct Setting {
        const char* name;
        const char* infos;
        bool ponders;
    };
    const Setting settings[] = {
        {"off by default", "", false},
        {"on", "INFO pondering 1\n", true},
        {"on, then off", "INFO pondering 1\nINFO pondering 0\n", false},
    };
    struct Command {
        const char* lines;
        const char* reply; // the start of the reply line; nullptr: none
        bool pondersOn;    // whether pondering goes on after it
    };
    const Command commands[] = {
        {"ABOUT", "name=\"Quorvanta\"", true},
        {"INFO caution_factor 1", nullptr, true},
        {"yxquerydatabaseall\n7,7\n8,8\ndone", nullptr, true},
        {"yxstop", nullptr, false},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        // An engine that cannot look into its input while it works must not ponder.
        bool ponders = setting.ponders && engineSeesInputWhileBusy();
        EngineProcess engine;
        ASSERT_TRUE(engine.running());
        answerPosition(engine, setting.infos);
        for (const Command& command : commands) {
            SCOPED_TRACE(command.lines);
            if (ponders) {
                ASSERT_TRUE(pondersSilently(engine, PonderingCpuMs, 10000));
            } else {
                EXPECT_TRUE(idle(engine, 1000));
            }
            const auto sent = std::chrono::steady_clock::now();
            ASSERT_TRUE(engine.send(command.lines));
            if (command.reply != nullptr) {
                const std::string reply = engine.readLine(ReplyTimeoutMs);
                EXPECT_EQ(0u, reply.find(command.reply)) << reply;
                EXPECT_LT(msSince(sent), PromptMs);
            }
            ponders = ponders && command.pondersOn;
        }
        EXPECT_TRUE(idle(engine, 1000));
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}

// The request after a ponder, with the reply the engine expected (the second
// point of its reported line) or with another, is answered with a legal move
// within its turn, and searched for the whole of it: its clock runs from the
// request, not from the answer before the ponder.
TEST(Ponder, NextRequestGetsItsOwnTurn) {
    struct Case {
        const char* name;
        bool expected;
    };
    for (const Case& c : {Case{"the expected reply", true}, Case{"another reply", false}}) {
        SCOPED_TRACE(c.name);
        EngineProcess engine;
        ASSERT_TRUE(engine.running());
        const std::string messages = answerPosition(
            engine, "INFO pondering 1\nINFO show_pv 1\nINFO thread_num 2\n", ThreePosition);
        const std::vector<std::string> line = lastLine(messages);
        ASSERT_GE(line.size(), 2u) << messages;
        std::vector<std::string> taken(std::begin(ThreeStones), std::end(ThreeStones));
        taken.push_back(line[0]);
        // The other reply blocks the three at its other end: one that let
        // the engine make four would have its forced win answered at once.
        ASSERT_EQ("8,6", line[0]) << messages;
        std::string reply = line[1];
        if (!c.expected) reply = line[1] == "8,9" ? "8,5" : "8,9";
        taken.push_back(reply);
        // Long enough for a ponder to be well under way, and a stale clock spent.
        EXPECT_TRUE(engine.silentFor(1500));

        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(engine.send("TURN " + reply));
        const std::string answer = engine.readReply(ReplyTimeoutMs);
        const long long ms = msSince(sent);
        ASSERT_TRUE(isBoardPoint(answer)) << answer;
        for (const std::string& point : taken)
            EXPECT_NE(point, answer);
        EXPECT_LT(ms, 1000 + LateMs) << engine.messages();
        EXPECT_GE(ms, FullSearchMs) << engine.messages();
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    }
}

// A manager that closes the engine's input while it ponders has gone: the
// engine ends as it would at END, without searching on.
TEST(Ponder, EndOfInputEndsTheEngine) {
    EngineProcess engine;
    ASSERT_TRUE(engine.running());
    answerPosition(engine, "INFO pondering 1\n");
    if (engineSeesInputWhileBusy()) {
        ASSERT_TRUE(pondersSilently(engine, PonderingCpuMs, 10000));
    }
    const auto closed = std::chrono::steady_clock::now();
    engine.closeInput();
    EXPECT_EQ(0, engine.waitExit(ReplyTimeoutMs));
    EXPECT_LT(msSince(closed), ExitMs);
}
