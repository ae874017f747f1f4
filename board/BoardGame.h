// The one game the board serves: the position, the engine that plays it and
// the referee's verdict. The functions here take BoardLock themselves and
// never hold it while they wait for the engine, so that the state can be read
// at any time; while one request talks to the engine (engineBusy), a request
// that needs the engine is refused at once instead of waiting.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "EngineLink.h"
#include "Judge.h"

enum class GameStatus { None, Playing, Over, EngineFailed };

// The decision of a swap2 opening that the player owes: three stones as the
// first player, swap or one or two stones at three stones as the second,
// swap or one stone at five as the first. None outside the opening.
enum class Swap2Step { None, Propose, AtThree, AtFive };

struct BoardGame {
    EngineLink engine;
    int size = 15;
    int rule = 0;         // 0 free style, 1 exactly five, 2 Renju
    int turnMs = 1000;    // the engine's thinking time per move
    int playerColour = 1; // 1: the player has the first stones (black), 2: the engine has
    int threads = 1;      // the engine's search threads in this game, hints and analyses
    JudgeBoard board;
    std::vector<Point> moves; // the first player's stones at even positions
    // Moves the engine has in its own record; -1 when its record is not this
    // game (a hint or an analysis used it, or a set-up position), so that its
    // next move request sends the whole position.
    int engineKnows = 0;
    int setupStones = 0; // the set-up position's stones at the start of moves, never taken back
    bool swap2 = false;  // the game opened with swap2
    Swap2Step swap2Step = Swap2Step::None;
    int openingStones = 0;                // the swap2 opening's stones, never taken back
    std::vector<std::string> swap2Notes;  // each decision of the opening, for the player
    std::vector<std::string> swap2Record; // the same, in the record's words
    GameStatus status = GameStatus::None;
    int winner = 0; // colour that made five; 0 none
    std::vector<Point> five;
    std::string verdict;               // how the game ended, for the page
    std::string engineProblem;         // why the engine was given up, for the page
    std::vector<std::string> thinking; // the MESSAGE lines of the engine's last answer
    // The side to move in the position those lines searched; 0 when they
    // mix searches of several positions, as a swap2 decision's do.
    int thinkingColour = 0;
    // A request is talking to the engine: until it clears this, only its
    // thread touches `engine`, and no other request may start a game, move
    // or take back.
    bool engineBusy = false;
    std::string busyWith; // what keeps the engine busy outside the game, for the refusal
};

extern BoardGame Game;
// Guards every field of Game but `engine`, which belongs to the request that
// set engineBusy (or, when none did, to whoever holds BoardLock).
extern std::mutex BoardLock;
// The MESSAGE lines of the move the engine is thinking about, published as
// they come in.
extern std::mutex ThinkingLock;
extern std::vector<std::string> LiveThinking;
// The colour the engine is searching for, so that the page can show the
// score from Black's side; guarded by ThinkingLock.
extern int LiveColour;

// The most search threads a game may give the engine (--threads); each game
// chooses its own, sent as INFO thread_num before the game, a hint or an analysis.
extern int EngineThreads;

// What a request asks for; the HTTP layer has checked the ranges.
struct GameSetup {
    int size;
    int rule;
    int turnMs;
    int playerColour;
    int threads; // the engine's search threads, 1 to EngineThreads
    // Swap2 opening: playerColour 1 makes the player the first player (who
    // places the three stones), 2 the engine.
    bool swap2 = false;
};

// What became of a request: done (an engine failure included, which the
// game's state reports), refused as not allowed, refused because another
// request is talking to the engine. A refused request changes nothing; error
// says why.
// request is talking to the engine, or failed because the engine did.
enum class Outcome { Done, Refused, Busy, Failed };

// Returns why a request that needs the engine is refused while it is busy;
// the caller holds BoardLock.
std::string busyMessage();

// Starts a new game (a fresh engine when the last one failed or never ran)
// from a position given as alternate black and white stones, black first;
// the referee has judged it. The engine answers at once when it is to move.
Outcome newGame(const GameSetup& setup, const std::vector<Point>& position, std::string& error);

// The player's decision in a swap2 opening: `swap` (take Black) or the
// stones placed; the engine then decides, or plays when it is to move.
Outcome swap2Decision(bool swap, const std::vector<Point>& stones, std::string& error);

// Plays the player's stone at (x, y) and lets the engine answer.
Outcome playerMove(int x, int y, std::string& error);

// Takes back the player's last stone and every engine stone after it.
Outcome takeBack(std::string& error);

// Returns why the board refuses a first-player stone at p under Renju (its
// point and the forbidden shape it makes, as the live game says it), or ""
// when the stone is allowed, judged by the engine's own test. The caller
// serialises it as forbiddenPoints.
std::string forbiddenMoveProblem(const JudgeBoard& board, Point p);

// Returns the first player's forbidden points under Renju as x, y, kind
// (1 double three, 2 double four, 3 overline), judged by the engine's own test.
// Its globals make this the caller's to serialise: hold BoardLock.
std::vector<int> forbiddenPoints(const JudgeBoard& board);

// Returns the winning line through the stone at (x, y) that makesWin accepted.
std::vector<Point> fiveThrough(const JudgeBoard& board, int x, int y);

// Returns the state of the game as a JSON object.
nlohmann::json gameJson();

// The engine's side of a search outside the game, for the request that set
// Game.engineBusy and holds no lock: starts the engine when it does not run,
// sets the board size, time per move, rule and search threads. Returns false with the problem.
bool prepareEngine(int size, int rule, int ms, int threads, std::string& problem);

// Returns the BOARD command of a position, the side to move as the engine.
std::string boardCommand(const std::vector<Point>& moves);

// Sends a move request and reads its answer line within ms and a margin,
// publishing the MESSAGE lines as they come, for `colour`. Returns false
// with the problem when the engine stopped or hung (it is then gone).
bool searchInEngine(const std::string& request, int ms, int colour, std::string& line,
                    std::vector<std::string>& thinking, std::string& problem);

// Sends text to the engine, for the request that set Game.engineBusy; false
// with the problem when the engine is gone.
bool sendToEngine(const std::string& text, std::string& problem);

// Set (by stopHint, under BoardLock, only while a hint searches) to end the
// running search at once: the request reading the engine's answer sends it
// STOP within a tenth of a second. The hint clears it when it claims and when
// it gives back the engine.
extern std::atomic<bool> SearchStopRequested;

// Returns the game as an SGF record.
std::string gameSgf();

// Returns whether the game has a stone to save, and then its SGF record.
bool savableGame(std::string& sgf);

// Ends the engine at shutdown, once no request runs.
void closeGame();
