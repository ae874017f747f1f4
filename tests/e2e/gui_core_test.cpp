// The analysis GUI's protocol as that GUI drives the engine: what it sends at
// start-up, for a move, for a position and its forbidden points, to stop a
// search, to clear the table and to block points, replayed line for line
// against the real binary. The GUI takes every line that is none of its
// known kinds for a move, and spins on anything written to standard error,
// so every line is checked for its kind and standard error must stay empty.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/EngineProcess.h"

namespace {

constexpr int ReplyTimeoutMs = 10000;

// The line kinds the GUI reads as something other than a move.
bool isKnownKind(const std::string& line) {
    for (const char* kind : {"OK", "MESSAGE", "DETAIL", "DEBUG", "ERROR", "UNKNOWN", "FORBID"})
        if (line.compare(0, std::strlen(kind), kind) == 0) return true;
    return false;
}

bool isMoveLine(const std::string& line) {
    int x = -1, y = -1;
    char tail = 0;
    return std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &tail) == 2 && x >= 0 && x < 20 && y >= 0 &&
           y < 20 && line == std::to_string(x) + "," + std::to_string(y);
}

// The engine behind a wrapper that sends its standard error to a file.
struct GuiEngine {
    std::string errorFile;
    std::string wrapper;
    EngineProcess* engine = nullptr;
    std::vector<std::string> moves; // every move line, in order

    GuiEngine() {
        char errorName[] = "/tmp/quorvanta-gui-stderr-XXXXXX";
        const int errorFd = mkstemp(errorName);
        if (errorFd >= 0) ::close(errorFd);
        errorFile = errorName;
        char wrapperName[] = "/tmp/quorvanta-gui-engine-XXXXXX";
        const int wrapperFd = mkstemp(wrapperName);
        wrapper = wrapperName;
        const std::string script =
            "#!/bin/sh\nexec '" + EngineProcess::defaultBinary() + "' 2>'" + errorFile + "'\n";
        if (wrapperFd >= 0) {
            if (::write(wrapperFd, script.data(), script.size()) < 0) script.size();
            ::close(wrapperFd);
        }
        chmod(wrapperName, 0700);
        engine = new EngineProcess(wrapper);
    }
    ~GuiEngine() {
        delete engine;
        std::remove(wrapper.c_str());
        std::remove(errorFile.c_str());
    }

    void send(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            ASSERT_TRUE(engine->send(line)) << line;
    }

    // The next line, checked for a kind the GUI knows; move lines are kept.
    std::string line(int timeoutMs = ReplyTimeoutMs) {
        const std::string text = engine->readLine(timeoutMs);
        if (text == EngineProcess::TimedOut || text == EngineProcess::EndOfOutput) return text;
        EXPECT_TRUE(isKnownKind(text) || isMoveLine(text)) << "the GUI would play: " << text;
        if (isMoveLine(text)) moves.push_back(text);
        return text;
    }

    // The next line that is no MESSAGE line; the MESSAGE lines skipped are
    // appended to messages.
    std::string reply(int timeoutMs = ReplyTimeoutMs, std::string* messages = nullptr) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const std::string text = line(static_cast<int>(std::max<long long>(left.count(), 0)));
            if (text.compare(0, 7, "MESSAGE") != 0) return text;
            if (messages != nullptr) *messages += text + "\n";
        }
    }

    // Reads every line written within ms (the search's MESSAGE lines).
    void readFor(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            line(static_cast<int>(left.count()));
        }
    }

    // Whether the engine wrote nothing for quietMs.
    bool silent(int quietMs) { return engine->silentFor(quietMs); }

    // Ends the engine as the GUI does and checks that it wrote nothing more,
    // to standard output or to standard error.
    void finish() {
        ASSERT_TRUE(engine->send("end"));
        EXPECT_EQ(engine->waitExit(ReplyTimeoutMs), 0);
        for (std::string text = line(); text != EngineProcess::EndOfOutput; text = line())
            ADD_FAILURE() << "after end: " << text;
        std::ifstream errors(errorFile);
        std::stringstream written;
        written << errors.rdbuf();
        EXPECT_EQ(written.str(), "") << "standard error";
    }
};

// What the GUI sends at start-up with its default settings (the unlimited
// level, freestyle), then its first position and the database's queries.
const std::vector<std::string> StartUp = {
    "info show_detail 1",
    "yxshowinfo",
    "START 15 15",
    "INFO max_node -1",
    "INFO timeout_match 100000000",
    "INFO time_left 100000000",
    "INFO timeout_turn 2000000",
    "INFO max_depth 225",
    "INFO time_increment 0",
    "INFO caution_factor 1",
    "INFO thread_num 1",
    "INFO hash_size 524288",
    "INFO pondering 0",
    "INFO vcthread 0",
    "INFO rule 0",
    "start 15 15",
    "yxboard",
    "done",
    "yxshowforbid",
    "yxquerydatabaseall",
    "done",
    "info usedatabase 1",
    "yxquerydatabaseall",
    "done",
};

// The GUI's custom level: a second for a move.
const std::vector<std::string> OneSecondLevel = {
    "INFO max_node 1000000000", "INFO timeout_turn 1000", "INFO timeout_match 100000000",
    "INFO time_left 100000000", "INFO max_depth 225",
};

// A move request as the GUI makes it: rows "x,y,F" in the order played.
std::vector<std::string> request(const std::vector<std::string>& stones, bool withBoard = true) {
    std::vector<std::string> lines = {"INFO time_left 100000000", "start 15 15",
                                      withBoard ? "board" : "yxboard"};
    lines.insert(lines.end(), stones.begin(), stones.end());
    lines.push_back("done");
    return lines;
}

// Reads the start-up's replies: the ready line, the limits, OK twice, FORBID.
void expectStartUpReplies(GuiEngine& gui) {
    EXPECT_EQ(gui.line().compare(0, 8, "MESSAGE "), 0);
    const std::string threads = gui.line();
    int threadCount = 0;
    EXPECT_EQ(std::sscanf(threads.c_str(), "MESSAGE INFO MAX_THREAD_NUM %d", &threadCount), 1)
        << threads;
    EXPECT_GE(threadCount, 1);
    // The table's 256 MiB are 2^18 KiB.
    EXPECT_EQ(gui.line(), "MESSAGE INFO MAX_HASH_SIZE 18");
    EXPECT_EQ(gui.reply(), "OK");
    EXPECT_EQ(gui.reply(), "OK");
    EXPECT_EQ(gui.reply(), "FORBID .");
    EXPECT_TRUE(gui.silent(300)) << "the keys and the database's queries are answered";
}

TEST(GuiCore, StartUpThenMoveRequestsAreAnsweredWithOneMoveEach) {
    GuiEngine gui;
    ASSERT_TRUE(gui.engine->running());
    gui.send(StartUp);
    expectStartUpReplies(gui);

    gui.send(OneSecondLevel);
    // The GUI queries its database while the engine thinks.
    gui.send(request({"7,7,2", "8,8,1", "6,8,2"}));
    gui.send({"yxquerydatabaseall", "7,7", "8,8", "6,8", "done"});
    EXPECT_EQ(gui.reply(), "OK");
    const std::string move = gui.reply();
    EXPECT_TRUE(isMoveLine(move)) << move;
    for (const char* taken : {"7,7", "8,8", "6,8"})
        EXPECT_NE(move, taken);

    // The next request on the same board; a rectangle is refused.
    gui.send(request({"7,7,1", "8,8,2", "6,8,1", move + ",2"}));
    EXPECT_EQ(gui.reply(), "OK");
    EXPECT_TRUE(isMoveLine(gui.reply()));
    gui.send({"start 15 16"});
    EXPECT_EQ(gui.reply().compare(0, 6, "ERROR "), 0);
    EXPECT_TRUE(gui.silent(300));
    EXPECT_EQ(gui.moves.size(), 2u);
    gui.finish();
}

// A position with one point forbidden to Black: (6,9) makes the threes
// (4,9)-(6,9) and (6,7)-(6,9) at once. White's stones are far off.
const std::vector<std::string> DoubleThree = {"4,9,1", "0,0,2",  "5,9,1", "14,0,2",
                                              "6,7,1", "0,14,2", "6,8,1", "14,14,2"};

TEST(GuiCore, ShowForbidListsBlacksForbiddenPointsUnderRenjuOnly) {
    GuiEngine gui;
    ASSERT_TRUE(gui.engine->running());
    gui.send(StartUp);
    expectStartUpReplies(gui);

    // A rule change sends the old value, then the new one; the position
    // comes in a yxboard block, which asks for no move.
    gui.send({"INFO rule 0", "INFO rule 2"});
    gui.send(request(DoubleThree, false));
    gui.send({"yxshowforbid"});
    EXPECT_EQ(gui.reply(), "OK");
    EXPECT_EQ(gui.reply(), "FORBID 0609.");

    // The next START of the game keeps the rule.
    gui.send({"start 15 15", "yxboard"});
    gui.send(DoubleThree);
    gui.send({"done", "yxshowforbid"});
    EXPECT_EQ(gui.reply(), "OK");
    EXPECT_EQ(gui.reply(), "FORBID 0609.");

    // Outside Renju there is nothing to show.
    gui.send({"INFO rule 2", "INFO rule 0", "yxshowforbid"});
    EXPECT_EQ(gui.reply(), "FORBID .");
    EXPECT_TRUE(gui.silent(300));
    EXPECT_TRUE(gui.moves.empty());
    gui.finish();
}

TEST(GuiCore, TheRuleStaysAcrossTheGuisStart) {
    GuiEngine gui;
    ASSERT_TRUE(gui.engine->running());
    gui.send(StartUp);
    expectStartUpReplies(gui);
    gui.send(OneSecondLevel);
    // (5,7) joins the engine's stones into six; the opponent's four at
    // (10,0..3) must be closed at (10,4) unless six wins.
    const std::vector<std::string> six = {"3,7,1",  "10,0,2", "4,7,1",  "10,1,2", "6,7,1",
                                          "10,2,2", "7,7,1",  "10,3,2", "8,7,1",  "0,14,2"};
    const std::pair<const char*, const char*> cases[] = {
        {"INFO rule 0", "5,7"},  // five or more wins
        {"INFO rule 1", "10,4"}, // exactly five, sent once, before the game's STARTs
        {"INFO rule 0", "5,7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        gui.send({c.first});
        for (int move = 0; move < 2; ++move) {
            gui.send(request(six));
            EXPECT_EQ(gui.reply(), "OK");
            EXPECT_EQ(gui.reply(), c.second);
        }
    }
    gui.finish();
}

// The WebAssembly engine cannot look into its input during a search, for
// yxstop as for STOP.
TEST(GuiCore, YxstopEndsAnUnlimitedSearchWithOneMoveAndIsSilentWhenIdle) {
    if (!engineSeesInputWhileBusy())
        GTEST_SKIP() << "this engine cannot look into its input for a yxstop";
    GuiEngine gui;
    ASSERT_TRUE(gui.engine->running());
    gui.send(StartUp);
    expectStartUpReplies(gui);

    // Idle: nothing.
    gui.send({"yxstop"});
    EXPECT_TRUE(gui.silent(500));

    // The unlimited level thinks until it is stopped.
    gui.send(request({"7,7,2", "8,8,1", "6,8,2", "8,6,1"}));
    EXPECT_EQ(gui.reply(), "OK");
    gui.readFor(1500);
    EXPECT_TRUE(gui.moves.empty()) << "answered before yxstop";
    const auto stopped = std::chrono::steady_clock::now();
    gui.send({"yxstop"});
    const std::string move = gui.reply();
    const auto answeredMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - stopped)
                                .count();
    EXPECT_TRUE(isMoveLine(move)) << move;
    // Promptly even on a loaded machine: the timer looks every millisecond.
    EXPECT_LT(answeredMs, 2000);
    gui.send({"yxstop"});
    EXPECT_TRUE(gui.silent(500)) << "a second stop, idle, wrote something";
    EXPECT_EQ(gui.moves.size(), 1u);

    // A new position while the engine thinks (the player started again): the
    // old search answers, its line dropped by the GUI, and the new one runs.
    gui.send(request({"7,7,2", "8,8,1", "6,8,2"}));
    EXPECT_EQ(gui.reply(), "OK");
    gui.readFor(500);
    gui.send(request({"7,7,2"}));
    EXPECT_TRUE(isMoveLine(gui.reply()));
    EXPECT_EQ(gui.reply(), "OK");
    gui.send({"yxstop"});
    EXPECT_TRUE(isMoveLine(gui.reply()));
    EXPECT_TRUE(gui.silent(500));
    EXPECT_EQ(gui.moves.size(), 3u);
    gui.finish();
}

// The deepest iteration line ("MESSAGE d;score;(x,y);ms") among the messages.
int deepestIteration(const std::string& messages) {
    int deepest = 0;
    std::istringstream lines(messages);
    for (std::string text; std::getline(lines, text);) {
        int depth = 0, score = 0, x = 0, y = 0, ms = 0;
        if (std::sscanf(text.c_str(), "MESSAGE %d;%d;(%d,%d);%d", &depth, &score, &x, &y, &ms) == 5)
            deepest = std::max(deepest, depth);
    }
    return deepest;
}

// Returns the node count of the summary line among the messages.
long long summaryNodes(const std::string& messages) {
    const size_t at = messages.find("MESSAGE Nodes=");
    if (at == std::string::npos) return -1;
    return std::atoll(messages.c_str() + at + 14);
}

// Searches the same position three times to a fixed depth, as a new game
// each time, with `between` sent before the third; returns the nodes of each.
// The request waits for OK, so the whole table is in memory for every search
// and a search of an empty table counts the same nodes whatever its keys.
std::vector<long long> searchThrice(GuiEngine& gui, const std::vector<std::string>& start,
                                    const std::vector<std::string>& between) {
    gui.send({"INFO timeout_turn 100000", "INFO timeout_match 100000000", "INFO max_depth 6"});
    std::vector<long long> nodes;
    for (int k = 0; k < 3; ++k) {
        if (k == 2) gui.send(between);
        gui.send(start);
        EXPECT_EQ(gui.reply(), "OK");
        gui.send({"board", "7,7,2", "8,8,1", "6,8,2", "9,9,1", "done"});
        std::string messages;
        EXPECT_TRUE(isMoveLine(gui.reply(ReplyTimeoutMs * 3, &messages)));
        nodes.push_back(summaryNodes(messages));
    }
    return nodes;
}

TEST(GuiCore, TableStaysAcrossTheGuisStartUntilYxhashclear) {
    // Under the GUI: what the first search stored shortens the second;
    // yxhashclear empties the table, and the third searches as the first.
    GuiEngine gui;
    ASSERT_TRUE(gui.engine->running());
    gui.send(StartUp);
    expectStartUpReplies(gui);
    const std::vector<long long> kept = searchThrice(gui, {"start 15 15"}, {"yxhashclear"});
    EXPECT_GT(kept[0], 0);
    EXPECT_LT(kept[1], kept[0] / 2) << "the table was emptied by START";
    EXPECT_EQ(kept[2], kept[0]) << "yxhashclear left the table as it was";
    gui.finish();

    // A manager that never speaks the GUI's protocol: every START a new game.
    GuiEngine manager;
    ASSERT_TRUE(manager.engine->running());
    EXPECT_EQ(manager.line().compare(0, 8, "MESSAGE "), 0);
    const std::vector<long long> fresh = searchThrice(manager, {"START 15"}, {});
    EXPECT_EQ(fresh[0], kept[0]);
    EXPECT_EQ(fresh[1], kept[0]);
    EXPECT_EQ(fresh[2], kept[0]);
    manager.finish();
}

TEST(GuiCore, NodeAndDepthLimitsEndTheSearchOfTheUnlimitedTimeBlock) {
    GuiEngine gui;
    ASSERT_TRUE(gui.engine->running());
    gui.send(StartUp);
    expectStartUpReplies(gui);
    struct Case {
        const char* limit;
        long long maxNodes; // 0: no node limit
        int maxDepth;       // 0: no depth limit
    };
    // The GUI's lowest level, one higher up, and a depth.
    const std::vector<Case> cases = {
        {"INFO max_node 10000", 10000, 0},
        {"INFO max_node 120000", 120000, 0},
        {"INFO max_depth 4", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        gui.send({"INFO max_node -1", "INFO max_depth 225", c.limit});
        gui.send(request({"7,7,2", "8,8,1", "6,8,2", "8,6,1"}));
        EXPECT_EQ(gui.reply(), "OK");
        std::string messages;
        // No yxstop: the limit alone ends the search.
        EXPECT_TRUE(isMoveLine(gui.reply(ReplyTimeoutMs * 3, &messages)));
        const long long nodes = summaryNodes(messages);
        if (c.maxNodes > 0) {
            EXPECT_GE(nodes, c.maxNodes);
            // The iteration that reaches the count ends, a few times past it
            // at most.
            EXPECT_LT(nodes, 10 * c.maxNodes);
        } else {
            EXPECT_EQ(deepestIteration(messages), c.maxDepth) << messages;
        }
    }
    EXPECT_TRUE(gui.silent(300));
    gui.finish();
}

TEST(GuiCore, BlockedPointsAreNeverTheAnswer) {
    GuiEngine gui;
    ASSERT_TRUE(gui.engine->running());
    gui.send(StartUp);
    expectStartUpReplies(gui);
    gui.send(OneSecondLevel);
    // The engine's four (5..8, 7) is closed at (4,7): (9,7) wins at once.
    const std::vector<std::string> four = {"4,7,2", "5,7,1",  "0,0,2", "6,7,1",  "0,14,2",
                                           "7,7,1", "14,0,2", "8,7,1", "14,14,2"};
    struct Case {
        std::vector<std::string> blocks; // sent before the request
        bool winAllowed;
    };
    const std::vector<Case> cases = {
        {{}, true},
        {{"yxblock", "9,7", "done"}, false},
        // Another point blocked as well, and the first freed again.
        {{"yxblock", "3,3", "done", "yxblockundo", "9,7", "done"}, true},
        {{"yxblock", "9,7", "done"}, false},
        {{"yxblockreset"}, true},
    };
    for (const Case& c : cases) {
        std::string sent;
        for (const std::string& line : c.blocks)
            sent += line + " ";
        SCOPED_TRACE("sent " + sent);
        gui.send(c.blocks);
        gui.send(request(four));
        EXPECT_EQ(gui.reply(), "OK");
        const std::string move = gui.reply();
        if (c.winAllowed)
            EXPECT_EQ(move, "9,7");
        else
            EXPECT_TRUE(move != "9,7" && isMoveLine(move)) << move;
    }

    // The opening stone too keeps off a blocked centre.
    gui.send({"yxblock", "7,7", "done"});
    gui.send(request({}));
    EXPECT_EQ(gui.reply(), "OK");
    const std::string first = gui.reply();
    EXPECT_TRUE(first != "7,7" && isMoveLine(first)) << first;
    EXPECT_TRUE(gui.silent(300));
    gui.finish();
}

TEST(GuiCore, BalanceIsRefusedAndDatabaseCommandsLeaveNoLine) {
    GuiEngine gui;
    ASSERT_TRUE(gui.engine->running());
    gui.send(StartUp);
    expectStartUpReplies(gui);
    gui.send(request({"7,7,2", "8,8,1"}, false));
    EXPECT_EQ(gui.reply(), "OK");
    gui.send({"yxbalanceone 0"});
    EXPECT_EQ(gui.reply().compare(0, 6, "ERROR "), 0);
    gui.send({"yxbalancetwo 3"});
    EXPECT_EQ(gui.reply().compare(0, 6, "ERROR "), 0);
    // A file name's line is no command, even one that reads as a request.
    gui.send({"yxsetdatabase", "board", "yxsetbestmovedatabase", "7,7", "8,8", "done",
              "yxdeletedatabaseall", "done", "yxhashdump", "turn 3,3", "yxdraw", "yxresign"});
    EXPECT_TRUE(gui.silent(500));
    EXPECT_TRUE(gui.moves.empty());
    gui.finish();
}

} // namespace
