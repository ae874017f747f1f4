// The manager protocol as a manager sees it: scripts of commands sent to the
// real engine binary and the replies expected back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/EngineProcess.h"

namespace {

const char* const ReadyLine = "MESSAGE Quorvanta 4.1 is ready.";
const char* const AboutLine =
    "name=\"Quorvanta\", version=\"4.1\", author=\"Quorvanta team\", country=\"International\", "
    "email=\"quorvanta@example.org\", www=\"https://example.org/quorvanta\"";
constexpr int ReplyTimeoutMs = 10000;

// One script step:
//   ">text"   send text and a line feed
//   "~bytes"  send the bytes exactly as written
//   "<text"   the next reply (MESSAGE lines skipped) is exactly text
//   "<ERROR*" the next reply begins with "ERROR"
//   "<MOVE"   the next reply is a point "x,y" with 0 <= x, y < 20
//   "EOF"     close the engine's input
//   "EXIT"    the engine exits with status 0 and writes nothing more
// A script that does not end with EXIT is closed with END, which must give
// the same clean exit: so no command may leave a stray line behind.
struct Script {
    const char* name;
    std::vector<std::string> steps;
};

bool isMoveReply(const std::string& line) {
    int x = -1, y = -1;
    char tail = 0;
    return std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &tail) == 2 && x >= 0 && x < 20 && y >= 0 &&
           y < 20 && line == std::to_string(x) + "," + std::to_string(y);
}

void expectCleanExit(EngineProcess& engine) {
    EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
    EXPECT_EQ(engine.readLine(ReplyTimeoutMs), EngineProcess::EndOfOutput)
        << "output after the last reply";
}

void runScript(const Script& script) {
    EngineProcess engine;
    ASSERT_TRUE(engine.running());
    ASSERT_EQ(engine.readLine(ReplyTimeoutMs), ReadyLine);
    // Short limits keep any searched move quick.
    engine.send("INFO timeout_turn 300");
    engine.send("INFO timeout_match 100000");
    bool exited = false;
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const std::string& step = script.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + step);
        if (step == "EOF") {
            engine.closeInput();
        } else if (step == "EXIT") {
            expectCleanExit(engine);
            exited = true;
        } else if (step[0] == '>') {
            ASSERT_TRUE(engine.send(step.substr(1)));
        } else if (step[0] == '~') {
            ASSERT_TRUE(engine.sendRaw(step.substr(1)));
        } else if (step == "<ERROR*") {
            std::string reply = engine.readReply(ReplyTimeoutMs);
            EXPECT_EQ(reply.compare(0, 5, "ERROR"), 0) << reply;
        } else if (step == "<MOVE") {
            std::string reply = engine.readReply(ReplyTimeoutMs);
            EXPECT_TRUE(isMoveReply(reply)) << reply;
        } else if (step[0] == '<') {
            EXPECT_EQ(engine.readReply(ReplyTimeoutMs), step.substr(1));
        } else {
            FAIL() << "bad step";
        }
    }
    if (!exited) {
        ASSERT_TRUE(engine.send("END"));
        expectCleanExit(engine);
    }
}

// Returns BOARD, a line for each of the first `count` points of a 20-line
// board in row order (opponent and engine alternating, opponent first), and DONE.
std::vector<std::string> fillBoard20(int count) {
    std::vector<std::string> steps = {">BOARD"};
    for (int k = 0; k < count; ++k)
        steps.push_back(">" + std::to_string(k % 20) + "," + std::to_string(k / 20) + "," +
                        (k % 2 == 0 ? "2" : "1"));
    steps.push_back(">DONE");
    return steps;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string About = std::string("<") + AboutLine;
// 98 characters and then a command word: a reader that cut lines short would
// see an ABOUT command here.
const std::string LongFolder = "INFO folder /" + std::string(85, 'a') + "ABOUT";

const std::vector<Script> Scripts = {
    // Start-up and the about line; ABOUT needs no board.
    {"About", {">ABOUT", About, ">about", About, ">  AbOuT  extra words", About}},

    // START: size range, a refused size empties the record but keeps the size.
    {"StartSizes",
     {">START 4", "<ERROR Size error.", ">START 21", "<ERROR Size error.", ">START 5", "<OK",
      ">START 20", "<OK", ">START -15", "<ERROR Size error.", ">START +15", "<OK",
      ">START 15 trailing words", "<OK", ">START\t 16", "<OK"}},
    {"StartMissingOrBadSize",
     {">START", "<ERROR Size error.", ">START x", "<ERROR Size error.", ">START 99999999999",
      "<ERROR Size error.", ">BEGIN", "<ERROR*"}},
    {"RefusedStartEmptiesRecordKeepsSize",
     {">START 15", "<OK", ">TURN 3,3", "<MOVE", ">START 4", "<ERROR Size error.", ">BEGIN", "<7,7",
      ">START 99999999999", "<ERROR Size error.", ">BEGIN", "<7,7"}},
    // A START without a number is refused with the record kept.
    {"StartWithoutNumberEmptiesRecord",
     {">START 15", "<OK", ">TURN 3,3", "<MOVE", ">START", "<ERROR Size error.", ">TURN 3,3",
      "<MOVE", ">START x", "<ERROR Size error.", ">TURN 3,3", "<MOVE", ">START -",
      "<ERROR Size error.", ">TURN 3,3", "<MOVE"}},

    // Command words: upper-cased, whole-word, unknown ones ignored in silence.
    {"CommandWordCase", {">start 15", "<OK", ">StArT 16", "<OK", ">begin", "<8,8"}},
    {"UnknownWordsIgnored",
     {">STARTX 15", ">STAR 15", ">ENDX", ">HELLO", ">7,7,1", ">DONE", ">", ">   \t", ">ABOUT",
      About, ">BEGIN", "<ERROR*"}},

    // RECTSTART: square sizes only; a refusal changes nothing.
    {"RectStart",
     {">RECTSTART 15,15", "<OK", ">BEGIN", "<7,7", ">RECTSTART 16, 16", "<OK", ">BEGIN", "<8,8",
      ">RECTSTART 4,4", "<ERROR Size error.", ">RECTSTART 21,21", "<ERROR Size error.",
      ">rectstart 20,20", "<OK"}},
    {"RectStartRefusalKeepsRecord",
     {">START 15", "<OK", ">TURN 7,7", "<MOVE", ">RECTSTART 15,20", "<ERROR Size error.",
      ">RECTSTART 15", "<ERROR Size error.", ">RECTSTART 15 ,15", "<ERROR Size error.",
      ">RECTSTART", "<ERROR Size error.", ">TURN 7,7", "<ERROR Point occupied."}},
    {"RectStartRefusedBeforeStart",
     {">RECTSTART 15,16", "<ERROR Size error.", ">BEGIN", "<ERROR No board size."}},

    // The opening stone goes to the centre.
    {"CentreOn5", {">START 5", "<OK", ">BEGIN", "<2,2"}},
    {"CentreOn15", {">START 15", "<OK", ">BEGIN", "<7,7"}},
    {"CentreOn16", {">START 16", "<OK", ">BEGIN", "<8,8"}},
    {"CentreOn19", {">START 19", "<OK", ">BEGIN", "<9,9"}},
    {"CentreOn20", {">START 20", "<OK", ">BEGIN", "<10,10"}},
    {"RestartKeepsSize",
     {">START 19", "<OK", ">BEGIN", "<9,9", ">RESTART", "<OK", ">BEGIN", "<9,9"}},

    // TURN enters the opponent's point; TAKEBACK removes only the last entry.
    {"TurnAndTakeback",
     {">START 15", "<OK", ">TURN 7,7", "<MOVE", ">TAKEBACK", "<OK", ">TURN 7,7",
      "<ERROR Point occupied.", ">TAKEBACK", "<OK", ">BEGIN", "<7,7"}},
    {"TakebackOnEmptyRecord",
     {">TAKEBACK", "<OK", ">START 15", "<OK", ">TAKEBACK", "<OK", ">TAKEBACK 3,3", "<OK", ">BEGIN",
      "<7,7"}},
    {"TurnCoordinateForms",
     {">START 15", "<OK", ">TURN  3, 4", "<MOVE", ">TURN 3,4", "<ERROR Point occupied.",
      ">TAKEBACK", "<OK", ">TAKEBACK", "<OK", ">turn +3,4", "<MOVE"}},

    // TURN refusals leave the record as it was and write no move.
    {"TurnRefusals", {">TURN 7,7",  "<ERROR No board size.",
                      ">START 15",  "<OK",
                      ">TURN 15,0", "<ERROR Coordinates outside the board.",
                      ">TURN 0,15", "<ERROR Coordinates outside the board.",
                      ">TURN -1,3", "<ERROR Coordinates outside the board.",
                      ">TURN 7",    "<ERROR Bad coordinates.",
                      ">TURN 7 ,7", "<ERROR Bad coordinates.",
                      ">TURN a,b",  "<ERROR Bad coordinates.",
                      ">TURN",      "<ERROR Bad coordinates.",
                      ">ABOUT",     About,
                      ">BEGIN",     "<7,7"}},
    {"BeginBeforeStart", {">BEGIN", "<ERROR No board size.", ">ABOUT", About}},

    // BOARD: balance decides who is first; each colour keeps its listed order.
    {"BoardOpponentFirst",
     {">START 15", "<OK", ">BOARD", ">7,7,2", ">8,8,1", ">7,8,2", ">DONE", "<MOVE", ">TURN 7,7",
      "<ERROR Point occupied.", ">TURN 8,8", "<ERROR Point occupied.", ">TURN 7,8",
      "<ERROR Point occupied.",
      // Three listed stones and the answer: four takebacks empty the record.
      ">TAKEBACK", "<OK", ">TAKEBACK", "<OK", ">TAKEBACK", "<OK", ">TAKEBACK", "<OK", ">BEGIN",
      "<7,7"}},
    {"BoardEngineFirst",
     {">START 15", "<OK", ">BOARD", ">7,7,1", ">8,8,2", ">done", "<MOVE", ">TAKEBACK", "<OK",
      ">TAKEBACK", "<OK", ">TAKEBACK", "<OK", ">BEGIN", "<7,7"}},
    {"BoardEmptyList", {">START 15", "<OK", ">TURN 0,0", "<MOVE", ">BOARD", ">D", "<7,7"}},
    {"BoardCarriageReturns",
     {">START 15", "<OK", "~BOARD\r\n7,7,2\r\n\r\n 8, 8,1\r\n7,8,2 extra\r\nDONE\r\n", "<MOVE",
      ">TURN 8,8", "<ERROR Point occupied."}},

    // BOARD refusals: after DONE one "ERROR Board error.", the record as it was, no move.
    {"BoardUnbalanced",
     {">START 15", "<OK", ">TURN 0,0", "<MOVE", ">BOARD", ">7,7,1", ">8,8,1", ">DONE",
      "<ERROR Board error.", ">ABOUT", About, ">TURN 0,0", "<ERROR Point occupied.", ">TURN 7,7",
      "<MOVE"}},
    {"BoardOpponentTwoAhead",
     {">START 15", "<OK", ">BOARD", ">1,1,2", ">2,2,2", ">DONE", "<ERROR Board error.", ">BEGIN",
      "<7,7"}},
    {"BoardLineNotThreeNumbers",
     {">START 15", "<OK", ">BOARD", ">7,7,1", ">8,8", ">9,9,2", ">DONE", "<ERROR Board error.",
      ">BEGIN", "<7,7"}},
    {"BoardBlankBeforeComma",
     {">START 15", "<OK", ">BOARD", ">7,7,1", ">8 ,8,2", ">DONE", "<ERROR Board error.", ">BEGIN",
      "<7,7"}},
    {"BoardLineGarbage",
     {">START 15", "<OK", ">BOARD", ">7,7,1", ">hello", ">9,9,2", ">DONE", "<ERROR Board error.",
      ">BEGIN", "<7,7"}},
    {"BoardPointOutside",
     {">START 15", "<OK", ">BOARD", ">15,7,1", ">9,9,2", ">DONE", "<ERROR Board error.", ">BEGIN",
      "<7,7"}},
    {"BoardPointTwice",
     {">START 15", "<OK", ">BOARD", ">7,7,1", ">7,7,2", ">DONE", "<ERROR Board error.", ">BEGIN",
      "<7,7"}},
    {"BoardBeforeStart",
     {">BOARD", ">7,7,1", ">8,8,2", ">DONE", "<ERROR No board size.", ">ABOUT", About}},

    // Full boards: 399 listed stones leave one legal answer; 400 leave none.
    {"BoardWith399Stones", concat(concat({">START 20", "<OK"}, fillBoard20(399)), {"<19,19"})},
    {"BoardWith400Stones", concat(concat({">START 20", "<OK"}, fillBoard20(400)),
                                  {"<ERROR Board full.", ">ABOUT", About})},
    {"SmallBoardFull",
     {">START 5", "<OK",
      // 24 stones, 12 each: the engine is first and has one point left.
      ">BOARD", ">0,0,1", ">1,0,2", ">2,0,1", ">3,0,2", ">4,0,1", ">0,1,2", ">1,1,1", ">2,1,2",
      ">3,1,1", ">4,1,2", ">0,2,1", ">1,2,2", ">2,2,1", ">3,2,2", ">4,2,1", ">0,3,2", ">1,3,1",
      ">2,3,2", ">3,3,1", ">4,3,2", ">0,4,1", ">1,4,2", ">2,4,1", ">3,4,2", ">DONE", "<4,4",
      ">BEGIN", "<ERROR Board full.",
      // Without the engine's answer the opponent's TURN fills the board:
      // the stone is entered, but no move can follow.
      ">TAKEBACK", "<OK", ">TURN 4,4", "<ERROR Board full.", ">TURN 4,4",
      "<ERROR Point occupied."}},

    // INFO writes nothing, whatever its key or value.
    {"InfoIsSilent",
     {">INFO timeout_turn 1000", ">info timeout_match 0", ">INFO TIMEOUT_TURN 1000", ">INFO rule 4",
      ">INFO rule", ">INFO", ">INFO folder /some path/with spaces", ">INFO max_memory 83886080",
      ">INFO static x", ">ABOUT", About}},
    // A line is one command whatever its length.
    {"LongLineIsOneCommand",
     {">" + LongFolder, ">START 15" + std::string(300, ' ') + "ABOUT", "<OK", ">ABOUT", About}},
    // Bytes pass through as they are: a Ctrl-Z byte is no end of input, and
    // replies end in a line feed alone (a CR before it would fail every reply).
    {"ControlZIsAnUnknownWord", {"~\x1a\n", "~START 15\x1a\n", "<OK", ">ABOUT", About}},
    {"CarriageReturnIsWhiteSpace",
     {"~START 15\r\n", "<OK", "~ABOUT\r\n", About, "~TURN 7,7\r\n", "<MOVE", "~TAKEBACK\r\n", "<OK",
      "~RECTSTART 16,16\r\n", "<OK", "~END\r\n", "EXIT"}},

    // The process ends with status 0 on END and at the end of input.
    {"EndExits", {">START 15", "<OK", ">END", "EXIT"}},
    {"EndLowerCase", {">end", "EXIT"}},
    {"EndOfInput", {">START 15", "<OK", "EOF", "EXIT"}},
    {"EndOfInputInsideBoard", {">START 15", "<OK", ">BOARD", ">7,7,1", "EOF", "EXIT"}},
    {"LastLineWithoutLineFeed", {"~ABOUT", "EOF", About, "EXIT"}},
};

class ProtocolScript : public testing::TestWithParam<Script> {};

TEST_P(ProtocolScript, RepliesAsExpected) {
    runScript(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Manager, ProtocolScript, testing::ValuesIn(Scripts),
                         [](const testing::TestParamInfo<Script>& info) {
                             return std::string(info.param.name);
                         });

TEST(ProtocolStartup, ReadyLineComesFirstAndAlone) {
    EngineProcess engine;
    ASSERT_TRUE(engine.running());
    EXPECT_EQ(engine.readLine(ReplyTimeoutMs), ReadyLine);
    // The line is flushed on its own: nothing else follows before a command.
    EXPECT_TRUE(engine.silentFor(200));
    EXPECT_EQ(engine.close(), 0);
}

// A manager may hand down the engine's input in non-blocking mode: a read
// that finds nothing yet is no end of input, and the engine waits for the
// commands the manager writes later.
TEST(ProtocolStartup, NonBlockingInputIsWaitedFor) {
    EngineProcess engine(EngineProcess::defaultBinary(), true);
    ASSERT_TRUE(engine.running());
    EXPECT_EQ(engine.readLine(ReplyTimeoutMs), ReadyLine);
    EXPECT_TRUE(engine.silentFor(200));
    engine.send("ABOUT");
    EXPECT_EQ(engine.readReply(ReplyTimeoutMs), AboutLine);
    engine.send("START 15");
    EXPECT_EQ(engine.readReply(ReplyTimeoutMs), "OK");
    EXPECT_TRUE(engine.silentFor(200));
    engine.send("INFO timeout_turn 300");
    engine.send("BEGIN");
    EXPECT_EQ(engine.readReply(ReplyTimeoutMs), "7,7");
    engine.send("END");
    expectCleanExit(engine);
}

} // namespace
