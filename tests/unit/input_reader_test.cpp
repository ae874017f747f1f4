// The manager's input as the engine's own reader sees it, on a pipe put in
// place of standard input: when the next move request can have arrived.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>

#include "protocol/CommandLoop.h"
#include "protocol/Output.h"
#include "protocol/Platform.h"

namespace {

// Standard input replaced by a pipe for the test's lifetime.
struct PipedInput {
    int savedInput = dup(STDIN_FILENO);
    int ends[2] = {-1, -1};
    PipedInput() {
        EXPECT_EQ(pipe(ends), 0);
        dup2(ends[0], STDIN_FILENO);
    }
    ~PipedInput() {
        if (ends[1] >= 0) close(ends[1]);
        std::string rest;
        while (readInputLine(rest)) {
        }
        dup2(savedInput, STDIN_FILENO);
        close(savedInput);
        close(ends[0]);
    }
    void send(const std::string& text) {
        ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
};

// A manager writes START with its INFO lines at once, waits for OK (written
// here after a slow start), and only then sends the position, which arrives
// before the engine looks at its input again. The INFO lines read with START
// must not make the position look as old as START.
TEST(InputReader, InfoLinesBehindStartDoNotDateTheNextRequest) {
    PipedInput input;
    input.send("START 15\nINFO timeout_turn 300\nINFO timeout_match 100000\n");
    std::string line;
    ASSERT_TRUE(readInputLine(line));
    EXPECT_EQ(line, "START 15");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const int64_t beforeOk = tickMs();
    noteInputBeforeWrite();
    input.send("BOARD\n7,7,2\nDONE\n");
    for (const char* expected : {"INFO timeout_turn 300", "INFO timeout_match 100000", "BOARD"}) {
        ASSERT_TRUE(readInputLine(line));
        EXPECT_EQ(line, expected);
    }
    EXPECT_GE(inputArrivalMs(), beforeOk);
}

// When the request itself was written behind START, as a judge that writes
// the whole first request at once does, START's work counts against it.
TEST(InputReader, RequestWrittenWithStartIsDatedFromBeforeStart) {
    PipedInput input;
    const int64_t beforeStart = tickMs();
    input.send("START 15\nINFO timeout_turn 300\nbegin\n");
    std::string line;
    ASSERT_TRUE(readInputLine(line));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    noteInputBeforeWrite();
    ASSERT_TRUE(readInputLine(line));
    ASSERT_TRUE(readInputLine(line));
    EXPECT_EQ(line, "begin");
    EXPECT_LT(inputArrivalMs(), beforeStart + 100);
}

// The manager sends its INFO lines while START is still being worked on, so
// they wait in the pipe when OK is written; the position sent after OK is then
// read in the same chunk as them. It must still be dated from OK at the
// earliest, not from START.
TEST(InputReader, InfoLinesSentDuringStartDoNotDateTheNextRequest) {
    PipedInput input;
    input.send("START 15\n");
    std::string line;
    ASSERT_TRUE(readInputLine(line));
    input.send("INFO timeout_turn 1000\nINFO timeout_match 0\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const int64_t beforeOk = tickMs();
    noteInputBeforeWrite();
    input.send("BOARD\n7,7,2\nDONE\n");
    for (const char* expected : {"INFO timeout_turn 1000", "INFO timeout_match 0", "BOARD"}) {
        ASSERT_TRUE(readInputLine(line));
        EXPECT_EQ(line, expected);
    }
    EXPECT_GE(inputArrivalMs(), beforeOk);
}

// What the reader takes for a move request waiting behind START (and a judge's
// first request, whose START must not prepare the whole table before OK) is
// what the command loop answers with a move: its command word in any case.
TEST(InputReader, MoveRequestsBehindStartAreSeenInAnyCase) {
    const struct {
        const char* behind;
        bool request;
    } cases[] = {
        {"BEGIN\n", true},
        {"turn 7,7\n", true},
        {"Board\n7,7,2\nDONE\n", true},
        {"SWAP2BOARD\nDONE\n", true},
        {"swap2board\nDONE\n", true},
        {"INFO rule 1\n", false},
        {"SWAP2BOARDS\n", false},
        {"STOP\nEND\n", false},
    };
    for (const auto& c : cases) {
        PipedInput input;
        input.send(std::string("START 15\n") + c.behind);
        std::string line;
        ASSERT_TRUE(readInputLine(line));
        EXPECT_EQ(moveRequestWaiting(), c.request) << c.behind;
    }
}

// Requests written in advance (a script that writes several positions at
// once) are never dated before the answer to the previous one.
TEST(InputReader, RequestWrittenInAdvanceIsNotOlderThanThePreviousAnswer) {
    PipedInput input;
    input.send("BEGIN\nBOARD\n7,7,2\nDONE\n");
    std::string line;
    ASSERT_TRUE(readInputLine(line));
    EXPECT_EQ(line, "BEGIN");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    noteInputBeforeWrite();
    const int64_t answered = tickMs();
    noteMoveAnswered();
    ASSERT_TRUE(readInputLine(line));
    EXPECT_EQ(line, "BOARD");
    EXPECT_GE(inputArrivalMs(), answered);
}

} // namespace

namespace {

// Returns the lines left in the input after the writer has closed it.
std::vector<std::string> restOf(PipedInput& input) {
    close(input.ends[1]);
    input.ends[1] = -1;
    std::vector<std::string> lines;
    for (std::string line; readInputLine(line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// While a search runs the timer takes a STOP out of the input; only a STOP
// before the next move request is the running search's, and every other
// line stays for the command loop, in order.
TEST(InputReader, StopIsTakenOutAndOtherLinesStayInOrder) {
    struct Case {
        const char* input;
        bool stops;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {"INFO timeout_turn 300\nSTOP\nABOUT\nSTOP\n",
         true,
         {"INFO timeout_turn 300", "ABOUT", "STOP"}},
        {" stop \r\nTURN 1,1\n", true, {"TURN 1,1"}},
        {"TURN 1,1\nSTOP\n", false, {"TURN 1,1", "STOP"}},
        {"board\nSTOP\n", false, {"board", "STOP"}},
        {"STOPX\nSTOP 3\n", true, {"STOPX"}},
        {"ABOUT\n", false, {"ABOUT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<std::string> rest;
        {
            PipedInput input;
            input.send(c.input);
            EXPECT_EQ(c.stops, takeStopLine(true));
            rest = restOf(input);
        }
        EXPECT_EQ(c.rest, rest);
    }
}

// The analysis GUI stops a search with yxstop, and in its session a new move
// request ends the search it supersedes (the request stays for the command
// loop); its database queries, sent during every search, stop nothing.
TEST(InputReader, GuiStopsAndSupersedingRequestsEndTheSearch) {
    struct Case {
        bool guiSession;
        const char* input;
        bool stops;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {false, "yxstop\nABOUT\n", true, {"ABOUT"}},
        {false,
         "INFO time_left 1000\nstart 15 15\nboard\n",
         false,
         {"INFO time_left 1000", "start 15 15", "board"}},
        {true, "YxStop\n", true, {}},
        {true,
         "INFO time_left 1000\nstart 15 15\nboard\n7,7,1\ndone\n",
         true,
         {"INFO time_left 1000", "start 15 15", "board", "7,7,1", "done"}},
        {true, "yxquerydatabaseall\n7,7\ndone\n", false, {"yxquerydatabaseall", "7,7", "done"}},
        {true, "turn 3,3\nyxstop\n", true, {"turn 3,3", "yxstop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        GuiSession = c.guiSession;
        std::vector<std::string> rest;
        {
            PipedInput input;
            input.send(c.input);
            EXPECT_EQ(c.stops, takeStopLine(true));
            rest = restOf(input);
        }
        EXPECT_EQ(c.rest, rest);
    }
    GuiSession = false;
}

// A STOP read in with its request (one chunk) is found when the search
// starts; one that comes in parts is found when its line is complete.
TEST(InputReader, StopIsFoundAtTheSearchStartAndWhenItsLineEnds) {
    PipedInput input;
    input.send("DONE\n");
    std::string line;
    ASSERT_TRUE(readInputLine(line));
    EXPECT_FALSE(takeStopLine(true));
    input.send("STOP\n");
    EXPECT_TRUE(takeStopLine(false)) << "as many bytes came as had been read";
    // Two requests, each with its STOP, in one chunk: the second search finds
    // its STOP when it starts, though nothing came since the first one's.
    input.send("BEGIN\nSTOP\nBEGIN\nSTOP\n");
    ASSERT_TRUE(readInputLine(line));
    EXPECT_TRUE(takeStopLine(true));
    ASSERT_TRUE(readInputLine(line));
    EXPECT_EQ("BEGIN", line);
    EXPECT_FALSE(takeStopLine(false)) << "nothing new came";
    EXPECT_TRUE(takeStopLine(true));
    input.send("ST");
    EXPECT_FALSE(takeStopLine(false));
    // The rest read in by a line written meanwhile (the search's messages).
    input.send("OP\n");
    noteInputBeforeWrite();
    EXPECT_TRUE(takeStopLine(false));
    input.send("ST");
    EXPECT_FALSE(takeStopLine(false));
    input.send("OP\n");
    EXPECT_TRUE(takeStopLine(false));
    EXPECT_TRUE(restOf(input).empty());
}
// The command loop and the reader that looks ahead for STOP and for move
// requests read a command word alike: the bytes that end it are the same for
// both, so a line is a move, a STOP or an ABOUT to both or to neither.
TEST(InputReader, CommandWordsEndAtTheSameBytesForTheLoopAndTheReader) {
    const struct {
        char byte;
        bool endsWord;
    } cases[] = {
        {' ', true},  {'\t', true},    {'\v', true},    {'\f', true},
        {'\r', true}, {'\x85', false}, {'\xa0', false}, {'_', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.byte)));
        const std::string after(1, c.byte);
        {
            PipedInput input;
            input.send("START 15\nTURN" + after + "7,7\n");
            std::string line;
            ASSERT_TRUE(readInputLine(line));
            EXPECT_EQ(c.endsWord, moveRequestWaiting());
        }
        {
            PipedInput input;
            input.send(after + "stop" + after + "\n");
            EXPECT_EQ(c.endsWord, takeStopLine(true));
        }
        std::istringstream commands("ABOUT" + after + "x\n");
        std::string replies;
        captureOutput(&replies);
        runCommandLoop(commands);
        captureOutput(nullptr);
        EXPECT_EQ(c.endsWord, replies.rfind("name=", 0) == 0) << replies;
    }
}
#endif
