// The one game the board serves: the position, the engine that plays it and
// the referee's verdict. Every function expects the caller to hold BoardLock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "EngineLink.h"
#include "Judge.h"

enum class GameStatus { None, Playing, Over, EngineFailed };

struct BoardGame {
    EngineLink engine;
    int size = 15;
    int rule = 0;         // 0 free style, 1 exactly five, 2 Renju
    int turnMs = 1000;    // the engine's thinking time per move
    int playerColour = 1; // 1: the player has the first stones (black), 2: the engine has
    JudgeBoard board;
    std::vector<Point> moves; // the first player's stones at even positions
    int engineKnows = 0;      // moves the engine has in its own record
    GameStatus status = GameStatus::None;
    int winner = 0; // colour that made five; 0 none
    std::vector<Point> five;
    std::string verdict;               // how the game ended, for the page
    std::string engineProblem;         // why the engine was given up, for the page
    std::vector<std::string> thinking; // the MESSAGE lines of the engine's last answer
};

extern BoardGame Game;
extern std::mutex BoardLock;
// The MESSAGE lines of the move the engine is thinking about, readable under
// ThinkingLock alone while BoardLock is held for the move.
extern std::mutex ThinkingLock;
extern std::vector<std::string> LiveThinking;

// Search threads of the engine (--threads), sent before every game as INFO thread_num.
extern int EngineThreads;

// What a request asks for; the HTTP layer has checked the ranges.
struct GameSetup {
    int size;
    int rule;
    int turnMs;
    int playerColour;
};

// Starts a new game (a fresh engine when the last one failed or never ran).
// The engine answers at once when it has the first stone. An engine failure
// is reported in the game's state, not as an error.
void newGame(const GameSetup& setup);

// Plays the player's stone at (x, y) and lets the engine answer. Returns false
// with the reason when the move is not allowed; nothing changes then.
bool playerMove(int x, int y, std::string& error);

// Takes back the player's last stone and every engine stone after it.
bool takeBack(std::string& error);

// Returns the first player's forbidden points under Renju as x, y, kind
// (1 double three, 2 double four, 3 overline), judged by the engine's own test.
std::vector<int> forbiddenPoints(const JudgeBoard& board);

// Returns the winning line through the stone at (x, y) that makesWin accepted.
std::vector<Point> fiveThrough(const JudgeBoard& board, int x, int y);

// Returns the state of the game as a JSON object.
std::string gameJson();

// Returns the game as an SGF record.
std::string gameSgf();

// Ends the engine at shutdown.
void closeGame();

// Returns text as a JSON string literal.
std::string jsonString(const std::string& text);
