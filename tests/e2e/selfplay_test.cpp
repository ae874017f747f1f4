// Two engine processes play whole games against each other through the
// protocol; every answer must be a legal point, and the game must end in a
// five or a full board with both engines leaving cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "Judge.h"
#include "tests/e2e/EngineProcess.h"

namespace {

constexpr int ReplyTimeoutMs = 10000;

// The game as the referee sees it, and the moves so far for failure messages.
struct Judge {
    JudgeBoard board;
    std::string moves;
};

// Returns whether the reply names an empty point of the board, which it then takes for colour.
::testing::AssertionResult takePoint(Judge& judge, const std::string& reply, int colour, int& x,
                                     int& y) {
    char tail = 0;
    if (std::sscanf(reply.c_str(), "%d,%d%c", &x, &y, &tail) != 2)
        return ::testing::AssertionFailure()
               << "not a move: \"" << reply << "\" after" << judge.moves;
    if (x < 0 || y < 0 || x >= judge.board.size || y >= judge.board.size)
        return ::testing::AssertionFailure()
               << "off the board: " << reply << " after" << judge.moves;
    if (!isFreePoint(judge.board, x, y))
        return ::testing::AssertionFailure() << "occupied: " << reply << " after" << judge.moves;
    placeStone(judge.board, x, y, colour);
    judge.moves += " " + reply;
    return ::testing::AssertionSuccess();
}

void startEngine(EngineProcess& engine, int size, int rule) {
    ASSERT_TRUE(engine.running());
    ASSERT_EQ(engine.readLine(ReplyTimeoutMs), "MESSAGE Quorvanta 4.1 is ready.");
    engine.send("INFO timeout_turn 300");
    engine.send("INFO timeout_match 100000");
    engine.send("START " + std::to_string(size));
    ASSERT_EQ(engine.readReply(ReplyTimeoutMs), "OK");
    // After START: START clears the exact-five rule.
    engine.send("INFO rule " + std::to_string(rule));
}

class SelfPlay : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(SelfPlay, GameEndsInFiveOrFullBoardWithLegalMoves) {
    const int size = std::get<0>(GetParam());
    const int rule = std::get<1>(GetParam());
    EngineProcess first;
    EngineProcess second;
    startEngine(first, size, rule);
    startEngine(second, size, rule);
    if (HasFatalFailure()) return;

    Judge judge;
    clearBoard(judge.board, size, rule);
    EngineProcess* players[2] = {&first, &second};
    ASSERT_TRUE(first.send("BEGIN"));
    bool five = false;
    for (int ply = 0; ply < size * size; ++ply) {
        EngineProcess& mover = *players[ply % 2];
        int x = -1, y = -1;
        ASSERT_TRUE(takePoint(judge, mover.readReply(ReplyTimeoutMs), ply % 2 + 1, x, y))
            << "ply " << ply;
        if (makesWin(judge.board, x, y)) {
            five = true;
            break;
        }
        // The last point of the board is no move request for the other side.
        if (ply + 1 < size * size) {
            ASSERT_TRUE(players[(ply + 1) % 2]->send("TURN " + std::to_string(x) + "," +
                                                     std::to_string(y)));
        }
    }
    std::printf("%d lines, rule %d: %s after%s\n", size, rule, five ? "five" : "full board",
                judge.moves.c_str());

    for (EngineProcess* engine : players) {
        ASSERT_TRUE(engine->send("END"));
        EXPECT_EQ(engine->waitExit(ReplyTimeoutMs), 0);
        EXPECT_EQ(engine->readLine(ReplyTimeoutMs), EngineProcess::EndOfOutput);
    }
}

INSTANTIATE_TEST_SUITE_P(Games, SelfPlay,
                         testing::Combine(testing::Values(15, 20), testing::Values(0, 1, 2)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::to_string(std::get<0>(info.param)) + "LinesRule" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace
