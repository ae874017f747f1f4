// The one game the board serves: the position, the engine that plays it and
// the referee's verdict. The functions here take BoardLock themselves and
// never hold it while they wait for the engine, so that the state can be read
// at any time; while one request talks to the engine (engineBusy), a request
// that needs the engine is refused at once instead of waiting.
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
    // A request is talking to the engine: until it clears this, only its
    // thread touches `engine`, and no other request may start a game, move
    // or take back.
    bool engineBusy = false;
};

extern BoardGame Game;
// Guards every field of Game but `engine`, which belongs to the request that
// set engineBusy (or, when none did, to whoever holds BoardLock).
extern std::mutex BoardLock;
// The MESSAGE lines of the move the engine is thinking about, published as
// they come in.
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

// What became of a request: done (an engine failure included, which the
// game's state reports), refused as not allowed, or refused because another
// request is talking to the engine. A refused request changes nothing; error
// says why.
enum class Outcome { Done, Refused, Busy };

// Starts a new game (a fresh engine when the last one failed or never ran).
// The engine answers at once when it has the first stone.
Outcome newGame(const GameSetup& setup, std::string& error);

// Plays the player's stone at (x, y) and lets the engine answer.
Outcome playerMove(int x, int y, std::string& error);

// Takes back the player's last stone and every engine stone after it.
Outcome takeBack(std::string& error);

// Returns the first player's forbidden points under Renju as x, y, kind
// (1 double three, 2 double four, 3 overline), judged by the engine's own test.
// Its globals make this the caller's to serialise: hold BoardLock.
std::vector<int> forbiddenPoints(const JudgeBoard& board);

// Returns the winning line through the stone at (x, y) that makesWin accepted.
std::vector<Point> fiveThrough(const JudgeBoard& board, int x, int y);

// Returns the state of the game as a JSON object.
std::string gameJson();

// Returns the game as an SGF record.
std::string gameSgf();

// Returns whether the game has a stone to save, and then its SGF record.
bool savableGame(std::string& sgf);

// Ends the engine at shutdown, once no request runs.
void closeGame();

// Returns text as a JSON string literal.
std::string jsonString(const std::string& text);
