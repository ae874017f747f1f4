#include "BoardGame.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "AI/Forbidden.h"
#include "Sgf.h"

BoardGame Game;
std::mutex BoardLock;
std::mutex ThinkingLock;
int EngineThreads = 1;
std::vector<std::string> LiveThinking;
int LiveColour = 0;
std::atomic<bool> SearchStopRequested{false};

namespace {

// START and TAKEBACK are answered without a search, but a fresh process first
// clears a large hash table (slowly under sanitizers).
constexpr int SetupTimeoutMs = 30000;
// Time beyond the move budget after which a missing answer counts as a hang.
constexpr int AnswerSlackMs = 3000;

const char* colourName(int colour) {
    return colour == 1 ? "Black" : "White";
}

int toMove(const BoardGame& game) {
    return game.moves.size() % 2 == 0 ? 1 : 2;
}

// Gives up the engine after a fault; the next game starts a fresh process.
// The caller holds BoardLock.
void engineFailed(const std::string& problem) {
    Game.engineProblem = problem;
    Game.status = GameStatus::EngineFailed;
    if (engineRunning(Game.engine)) killEngine(Game.engine);
}

// The engine's side of a request, run without BoardLock by the request that
// set Game.engineBusy. Each function returns false on a fault, with the
// problem to report once the lock is taken again.

// Reads the answer to a move request in short slices and publishes the
// MESSAGE lines after each, so that the page sees the search as it goes.
ReadStatus readThinking(int timeoutMs, std::string& line, std::vector<std::string>& thinking) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t known = thinking.size();
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int slice = static_cast<int>(std::max(0LL, std::min(left, 100LL)));
        // The engine answers STOP at once with its best move so far.
        if (SearchStopRequested.exchange(false) && !sendText(Game.engine, "STOP\n"))
            return ReadStatus::Closed;
        const ReadStatus status = readAnswer(Game.engine, slice, line, &thinking);
        if (thinking.size() != known) {
            std::lock_guard<std::mutex> lock(ThinkingLock);
            LiveThinking = thinking;
        }
        if (status != ReadStatus::TimedOut || left <= 100) return status;
    }
}

// Set when a write to the engine failed, or its output ended before a reply:
// it had died, maybe before the request came.
bool EngineGone = false;

// What the running engine said of its table when it was given less memory
// than the table asks for (the WebAssembly engine in a browser that refused
// it), for the page; "" otherwise. Guarded by ThinkingLock.
std::string TableNote;

void noteTable(const std::vector<std::string>& messages) {
    for (const std::string& message : messages)
        if (message.rfind("MESSAGE Hash table:", 0) == 0) {
            std::lock_guard<std::mutex> lock(ThinkingLock);
            TableNote = message.substr(8);
        }
}

// Reads the engine's answer to a request already sent; returns false (the
// engine then stopped) when it crashed or hung. A move request's MESSAGE
// lines go to thinking.
bool readLine(int timeoutMs, std::string& line, std::vector<std::string>* thinking,
              std::string& problem) {
    // A fresh engine tells of a smaller table before its first answer.
    std::vector<std::string> said;
    const ReadStatus status = thinking != nullptr ? readThinking(timeoutMs, line, *thinking)
                                                  : readAnswer(Game.engine, timeoutMs, line, &said);
    noteTable(said);
    if (status == ReadStatus::Closed) {
        EngineGone = true;
        const std::string how = reapEngine(Game.engine, 2000);
        problem = "The engine stopped (" + how + "). Start a new game to play a fresh engine.";
        return false;
    }
    if (status == ReadStatus::TimedOut) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "The engine gave no answer within %.1f s and was stopped. Start a new game "
                      "to play a fresh engine.",
                      timeoutMs / 1000.0);
        problem = text;
        killEngine(Game.engine);
        return false;
    }
    return true;
}

bool send(const std::string& text, std::string& problem) {
    if (sendText(Game.engine, text)) return true;
    EngineGone = true;
    const std::string how = reapEngine(Game.engine, 2000);
    problem = "The engine stopped (" + how + "). Start a new game to play a fresh engine.";
    return false;
}

// Starts a fresh engine when none runs, or the last one has exited since its
// last request (killed while it waited, say): the player sees a problem only
// when the new one cannot be started.
bool ensureEngine(std::string& problem) {
    if (engineAlive(Game.engine)) return true;
    {
        std::lock_guard<std::mutex> lock(ThinkingLock);
        TableNote.clear();
    }
    if (startEngine(Game.engine)) return true;
    problem = "The engine " + Game.engine.path + " could not be started.";
    return false;
}

// Starts the engine when it does not run and sets up a game of `setup`.
bool setUpEngineOnce(const GameSetup& setup, std::string& problem) {
    if (!ensureEngine(problem)) return false;
    if (!send("INFO thread_num " + std::to_string(setup.threads) + "\n", problem)) return false;
    // No match clock (timeout_match 0): every move may use the whole per-move limit.
    const std::string command =
        Game.engine.boardSize == setup.size ? "RESTART" : "START " + std::to_string(setup.size);
    if (!send("INFO timeout_turn " + std::to_string(setup.turnMs) + "\nINFO timeout_match 0\n" +
                  command + "\n",
              problem))
        return false;
    std::string line;
    if (!readLine(SetupTimeoutMs, line, nullptr, problem)) return false;
    if (line != "OK") {
        problem = "The engine answered \"" + line + "\" to " + command + ".";
        return false;
    }
    Game.engine.boardSize = setup.size;
    // START clears the exact-five rule, so the rule goes after it.
    return send("INFO rule " + std::to_string(setup.rule) + "\n", problem);
}

// Runs a set-up step `once`, and once more with a fresh engine when the
// engine was gone: one that died while it waited can look alive for a moment
// after (its process not yet ended), take the step's first lines and only
// then close its output. A second failure is reported.
template <typename Step> bool withFreshEngineIfGone(Step once) {
    for (int attempt = 0;; ++attempt) {
        EngineGone = false;
        if (once()) return true;
        if (!EngineGone || attempt == 1) return false;
    }
}

bool setUpEngine(const GameSetup& setup, std::string& problem) {
    return withFreshEngineIfGone([&] { return setUpEngineOnce(setup, problem); });
}

// Sends `count` TAKEBACKs, each answered OK.
bool takeBackInEngine(int count, std::string& problem) {
    for (int k = 0; k < count; ++k) {
        std::string line;
        if (!send("TAKEBACK\n", problem) || !readLine(SetupTimeoutMs, line, nullptr, problem))
            return false;
        if (line != "OK") {
            problem = "The engine answered \"" + line + "\" to TAKEBACK.";
            return false;
        }
    }
    return true;
}

void clearLiveThinking(int colour) {
    std::lock_guard<std::mutex> lock(ThinkingLock);
    LiveThinking.clear();
    LiveColour = colour;
}

// Places a stone for the side to move and judges it: five, full board.
void placeAndJudge(Point p) {
    const int colour = toMove(Game);
    placeStone(Game.board, p.x, p.y, colour);
    Game.moves.push_back(p);
    if (makesWin(Game.board, p.x, p.y)) {
        Game.status = GameStatus::Over;
        Game.winner = colour;
        Game.five = fiveThrough(Game.board, p.x, p.y);
        Game.verdict = std::string(colourName(colour)) +
                       (colour == Game.playerColour ? " (you)" : " (engine)") +
                       " wins with five in a row.";
    } else if (Game.board.stones == Game.size * Game.size) {
        Game.status = GameStatus::Over;
        Game.verdict = "Draw: the board is full.";
    }
}

// Returns the engine's forbidden-point kind of a first-player stone at (x, y).
int forbiddenKind(const JudgeBoard& board, int x, int y) {
    loadRenjuBoard(board.cells.data(), board.size);
    return isForbidden(x, y);
}

// Plays the engine's answer to a move request; the caller holds BoardLock.
void playEngineAnswer(const std::string& line) {
    Point p{-1, -1};
    char tail = 0;
    if (std::sscanf(line.c_str(), "%d,%d%c", &p.x, &p.y, &tail) != 2 ||
        !isFreePoint(Game.board, p.x, p.y)) {
        engineFailed("The engine answered \"" + line +
                     "\", which is no empty point of the board. Start a new game to play a "
                     "fresh engine.");
        return;
    }
    Game.engineKnows = static_cast<int>(Game.moves.size()) + 1;
    if (Game.rule == 2 && Game.playerColour == 2) {
        const int kind = forbiddenKind(Game.board, p.x, p.y);
        if (kind != 0) {
            placeStone(Game.board, p.x, p.y, 1);
            Game.moves.push_back(p);
            Game.status = GameStatus::Over;
            Game.winner = 2;
            Game.verdict = "White (you) wins: the engine played a forbidden point.";
            return;
        }
    }
    placeAndJudge(p);
}

// Asks the engine for its stone with `request`, without BoardLock, and plays
// it; the caller has set Game.engineBusy, which this clears. With `whole`
// the engine is first brought to the game's size, rule and time, and the
// request holds the whole position.
void engineMove(std::string request, const GameSetup& setup, bool whole) {
    std::string line;
    std::string problem;
    std::vector<std::string> thinking;
    const int colour = setup.playerColour == 1 ? 2 : 1;
    bool answered = false;
    if (!whole) {
        clearLiveThinking(colour);
        if (sendText(Game.engine, request)) {
            answered = readLine(setup.turnMs + AnswerSlackMs, line, &thinking, problem);
        } else {
            // The engine died while it waited for this move (the check
            // before it can come too early to see that): a fresh one is
            // given the whole game.
            reapEngine(Game.engine, 2000);
            std::lock_guard<std::mutex> lock(BoardLock);
            request = boardCommand(Game.moves);
            whole = true;
        }
    }
    if (whole)
        answered = prepareEngine(setup.size, setup.rule, setup.turnMs, setup.threads, problem) &&
                   searchInEngine(request, setup.turnMs, colour, line, thinking, problem);
    std::lock_guard<std::mutex> lock(BoardLock);
    Game.thinking = thinking;
    Game.thinkingColour = colour;
    if (answered)
        playEngineAnswer(line);
    else
        engineFailed(problem);
    Game.engineBusy = false;
}

// Returns the SWAP2BOARD request of the stones placed so far, in the order
// they were placed, without a colour field (as tournament managers send it).
std::string swap2Command(const std::vector<Point>& moves) {
    std::string text = "SWAP2BOARD\n";
    for (const Point& p : moves)
        text += pointText(p) + "\n";
    return text + "DONE\n";
}

// Reads the engine's swap2 answer with `placed` stones on the board: SWAP,
// or stones that are on the board, empty and distinct, as many as the
// decision allows. Returns false for anything else. The caller holds BoardLock.
bool readSwap2Answer(const std::string& line, size_t placed, bool& swap,
                     std::vector<Point>& stones) {
    swap = line == "SWAP";
    stones.clear();
    if (swap) return placed != 0;
    JudgeBoard board = Game.board;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        Point p{-1, -1};
        char tail = 0;
        if (stones.size() == 3 || std::sscanf(word.c_str(), "%d,%d%c", &p.x, &p.y, &tail) != 2 ||
            !placeStone(board, p.x, p.y, 1))
            return false;
        stones.push_back(p);
    }
    const size_t count = stones.size();
    return placed == 0 ? count == 3 : placed == 3 ? count == 1 || count == 2 : count == 1;
}

enum class Swap2Next { Player, EngineDecides, EngineMoves };

// Applies a decision of the swap2 opening, the engine's or the player's, and
// records it in words for the page and for the record. Returns who acts
// next. The caller holds BoardLock and has checked the decision.
Swap2Next applySwap2(bool byEngine, bool swap, const std::vector<Point>& stones) {
    const size_t placed = Game.moves.size();
    for (const Point& p : stones) {
        placeStone(Game.board, p.x, p.y, toMove(Game));
        Game.moves.push_back(p);
    }
    Game.openingStones = static_cast<int>(Game.moves.size());
    const std::string who = byEngine ? "Quorvanta" : "Player";
    std::string note;   // for the page, to the player
    std::string record; // for the record
    // The decider's colour from here: Black when it swaps, White when it
    // places White's last stone; the proposal at 0 stones and two stones at
    // 3 leave the colours open.
    int deciderColour = 0;
    Swap2Step step = Swap2Step::None;
    if (placed == 0) {
        note = byEngine ? "The engine placed three stones: swap to play Black, place one stone "
                          "(White's) to play White, or place two stones and let the engine choose."
                        : "You placed three stones: the engine chooses its colour.";
        record = who + " placed three stones";
        step = byEngine ? Swap2Step::AtThree : Swap2Step::None;
    } else if (swap) {
        deciderColour = 1;
        note = byEngine ? "The engine swaps: it takes Black, you now play White."
                        : "You swapped: you play Black, the engine White.";
        record = who + " swapped and took Black";
    } else if (placed == 3 && stones.size() == 2) {
        note = byEngine ? "The engine placed two stones: choose your colour (swap to play "
                          "Black, or place White's stone and play White)."
                        : "You placed two stones: the engine chooses its colour.";
        record = who + " placed two stones";
        step = byEngine ? Swap2Step::AtFive : Swap2Step::None;
    } else {
        deciderColour = 2;
        note = byEngine ? "The engine placed White's stone and plays White: you play Black."
                        : "You placed White's stone: you play White, the engine Black.";
        record = who + " placed White's stone and kept White";
    }
    Game.swap2Notes.push_back(note);
    Game.swap2Record.push_back(record);
    Game.swap2Step = step;
    if (deciderColour == 0) return byEngine ? Swap2Next::Player : Swap2Next::EngineDecides;
    Game.playerColour = byEngine ? 3 - deciderColour : deciderColour;
    // The engine's record is not this game: it learns the whole position.
    Game.engineKnows = -1;
    return toMove(Game) == Game.playerColour ? Swap2Next::Player : Swap2Next::EngineMoves;
}

// Asks the engine for its swap2 decision on `placed`, without BoardLock, and
// applies it; the caller has set Game.engineBusy, which this clears. The
// player decides next or plays.
void engineSwap2(const std::vector<Point>& placed, const GameSetup& setup) {
    std::string line;
    std::string problem;
    std::vector<std::string> thinking;
    const bool answered =
        prepareEngine(setup.size, setup.rule, setup.turnMs, setup.threads, problem) &&
        searchInEngine(swap2Command(placed), setup.turnMs, 0, line, thinking, problem);
    std::lock_guard<std::mutex> lock(BoardLock);
    // The decision searches several positions, none of them with a score
    // of the one it leaves on the board: its lines give no reading of it.
    Game.thinking = thinking;
    Game.thinkingColour = 0;
    bool swap = false;
    std::vector<Point> stones;
    if (!answered)
        engineFailed(problem);
    else if (!readSwap2Answer(line, placed.size(), swap, stones))
        engineFailed("The engine answered \"" + line.substr(0, 80) + "\", which is no swap2 " +
                     "decision with " + std::to_string(placed.size()) +
                     " stones placed. Start a new game to play a fresh engine.");
    else
        applySwap2(true, swap, stones);
    Game.engineBusy = false;
}

// Returns the point as the page labels it: column letter, row number from the top.

const char* statusName(GameStatus status) {
    switch (status) {
    case GameStatus::None:
        return "none";
    case GameStatus::Playing:
        return "playing";
    case GameStatus::Over:
        return "over";
    default:
        return "failed";
    }
}

const char* swap2StepName(Swap2Step step) {
    switch (step) {
    case Swap2Step::Propose:
        return "propose";
    case Swap2Step::AtThree:
        return "three";
    case Swap2Step::AtFive:
        return "five";
    default:
        return "";
    }
}

GameSetup setupOf(const BoardGame& game) {
    return GameSetup{game.size,         game.rule,    game.turnMs,
                     game.playerColour, game.threads, game.swap2};
}

} // namespace

std::string busyMessage() {
    if (!Game.busyWith.empty()) return "The engine is " + Game.busyWith + ".";
    return "The engine is still busy with the last request: try again when it has answered.";
}

namespace {

// Returns Done when the player may act on the game: the engine is idle and a
// game is being played; otherwise Busy or Refused, with the reason in error.
// The caller holds BoardLock.
Outcome refusedOutsidePlay(std::string& error) {
    if (Game.engineBusy) {
        error = busyMessage();
        return Outcome::Busy;
    }
    if (Game.status != GameStatus::Playing) {
        error = Game.status == GameStatus::None ? "No game yet: start a new game."
                                                : "The game is over: start a new game.";
        return Outcome::Refused;
    }
    return Outcome::Done;
}

} // namespace

namespace {

bool prepareEngineOnce(int size, int rule, int ms, int threads, std::string& problem) {
    if (!ensureEngine(problem)) return false;
    if (Game.engine.boardSize != size) {
        std::string line;
        if (!send("START " + std::to_string(size) + "\n", problem) ||
            !readLine(SetupTimeoutMs, line, nullptr, problem))
            return false;
        if (line != "OK") {
            problem = "The engine answered \"" + line + "\" to START " + std::to_string(size) + ".";
            return false;
        }
        Game.engine.boardSize = size;
    }
    return send("INFO timeout_turn " + std::to_string(ms) + "\nINFO timeout_match 0\nINFO rule " +
                    std::to_string(rule) + "\nINFO thread_num " + std::to_string(threads) + "\n",
                problem);
}

} // namespace

bool prepareEngine(int size, int rule, int ms, int threads, std::string& problem) {
    return withFreshEngineIfGone(
        [&] { return prepareEngineOnce(size, rule, ms, threads, problem); });
}

std::string boardCommand(const std::vector<Point>& moves) {
    // The side to move is the engine (1), in the order of the game, which the
    // engine keeps for each colour.
    const size_t mover = moves.size() % 2;
    std::string text = "BOARD\n";
    for (size_t k = 0; k < moves.size(); ++k)
        text += pointText(moves[k]) + (k % 2 == mover ? ",1\n" : ",2\n");
    return text + "DONE\n";
}

bool sendToEngine(const std::string& text, std::string& problem) {
    return send(text, problem);
}

bool searchInEngine(const std::string& request, int ms, int colour, std::string& line,
                    std::vector<std::string>& thinking, std::string& problem) {
    clearLiveThinking(colour);
    return send(request, problem) && readLine(ms + AnswerSlackMs, line, &thinking, problem);
}

std::vector<Point> fiveThrough(const JudgeBoard& board, int x, int y) {
    static const int Directions[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    const int colour = board.cells[x + board.size * y];
    const bool exact = board.rule == 1 || (board.rule == 2 && colour == 1);
    auto at = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < board.size && py < board.size &&
               board.cells[px + board.size * py] == colour;
    };
    for (const auto& d : Directions) {
        int low = 0;
        while (at(x - (low + 1) * d[0], y - (low + 1) * d[1]))
            ++low;
        int high = 0;
        while (at(x + (high + 1) * d[0], y + (high + 1) * d[1]))
            ++high;
        const int run = low + high + 1;
        if (exact ? run != 5 : run < 5) continue;
        std::vector<Point> line;
        for (int k = -low; k <= high; ++k)
            line.push_back(Point{x + k * d[0], y + k * d[1]});
        return line;
    }
    return {};
}

Outcome newGame(const GameSetup& setup, const std::vector<Point>& position, std::string& error) {
    {
        std::lock_guard<std::mutex> lock(BoardLock);
        if (Game.engineBusy) {
            error = busyMessage();
            return Outcome::Busy;
        }
        Game.size = setup.size;
        Game.rule = setup.rule;
        Game.turnMs = setup.turnMs;
        Game.playerColour = setup.playerColour;
        Game.threads = setup.threads;
        clearBoard(Game.board, setup.size, setup.rule);
        Game.moves = position;
        for (size_t k = 0; k < position.size(); ++k)
            placeStone(Game.board, position[k].x, position[k].y, k % 2 == 0 ? 1 : 2);
        Game.setupStones = static_cast<int>(position.size());
        Game.engineKnows = 0;
        Game.status = GameStatus::Playing;
        Game.winner = 0;
        Game.five.clear();
        Game.verdict.clear();
        Game.engineProblem.clear();
        Game.thinking.clear();
        Game.swap2 = setup.swap2;
        Game.swap2Step =
            setup.swap2 && setup.playerColour == 1 ? Swap2Step::Propose : Swap2Step::None;
        Game.openingStones = 0;
        Game.swap2Notes.clear();
        Game.swap2Record.clear();
        if (Game.swap2Step == Swap2Step::Propose)
            Game.swap2Notes.push_back("Swap2: place three stones (Black, White, Black); the "
                                      "engine then chooses its colour.");
        Game.engineBusy = true;
    }
    clearLiveThinking(0);
    std::string problem;
    if (!setUpEngine(setup, problem)) {
        std::lock_guard<std::mutex> lock(BoardLock);
        engineFailed(problem);
        Game.engineBusy = false;
        return Outcome::Done;
    }
    const bool engineToMove = (position.size() % 2 == 0 ? 1 : 2) != setup.playerColour;
    if (setup.swap2 && setup.playerColour == 2) {
        engineSwap2({}, setup);
    } else if (setup.swap2) {
        std::lock_guard<std::mutex> lock(BoardLock);
        Game.engineBusy = false;
    } else if (engineToMove) {
        engineMove(position.empty() ? "BEGIN\n" : boardCommand(position), setup, false);
    } else {
        std::lock_guard<std::mutex> lock(BoardLock);
        // The engine learns a set-up position with the player's first stone.
        if (!position.empty()) Game.engineKnows = -1;
        Game.engineBusy = false;
    }
    return Outcome::Done;
}

Outcome playerMove(int x, int y, std::string& error) {
    std::string request;
    GameSetup setup{};
    bool whole = false;
    {
        std::lock_guard<std::mutex> lock(BoardLock);
        if (const Outcome refused = refusedOutsidePlay(error); refused != Outcome::Done)
            return refused;
        if (Game.swap2Step != Swap2Step::None) {
            error = "The swap2 opening is not settled yet: make your swap2 choice first.";
            return Outcome::Refused;
        }
        if (toMove(Game) != Game.playerColour) {
            error = "It is not your turn.";
            return Outcome::Refused;
        }
        if (x < 0 || y < 0 || x >= Game.size || y >= Game.size) {
            error = "That point is off the board.";
            return Outcome::Refused;
        }
        if (!isFreePoint(Game.board, x, y)) {
            error = "That point is already taken.";
            return Outcome::Refused;
        }
        const Point p{x, y};
        if (Game.rule == 2 && Game.playerColour == 1) {
            error = forbiddenMoveProblem(Game.board, p);
            if (!error.empty()) return Outcome::Refused;
        }
        placeAndJudge(p);
        if (Game.status != GameStatus::Playing) return Outcome::Done;
        // The player's stone is part of the state from here; the engine's
        // answer follows when it comes.
        Game.thinking.clear();
        Game.engineBusy = true;
        // An engine that has exited since its last answer is replaced by a
        // fresh one, which learns the game from the whole position.
        whole = Game.engineKnows < 0 || !engineAlive(Game.engine);
        request = whole ? boardCommand(Game.moves) : "TURN " + pointText(p) + "\n";
        setup = setupOf(Game);
    }
    engineMove(request, setup, whole);
    return Outcome::Done;
}

Outcome swap2Decision(bool swap, const std::vector<Point>& stones, std::string& error) {
    std::vector<Point> moves;
    GameSetup setup{};
    Swap2Next next = Swap2Next::Player;
    {
        std::lock_guard<std::mutex> lock(BoardLock);
        if (const Outcome refused = refusedOutsidePlay(error); refused != Outcome::Done)
            return refused;
        const size_t count = stones.size();
        bool fits = false;
        switch (Game.swap2Step) {
        case Swap2Step::None:
            error = Game.swap2 ? "The swap2 opening is settled: play your moves on the board."
                               : "This game has no swap2 opening.";
            return Outcome::Refused;
        case Swap2Step::Propose:
            fits = !swap && count == 3;
            error = "Place three stones: Black, White, Black.";
            break;
        case Swap2Step::AtThree:
            fits = swap ? count == 0 : count == 1 || count == 2;
            error = "Swap, or place one stone (White's) or two stones (White's and Black's).";
            break;
        case Swap2Step::AtFive:
            fits = swap ? count == 0 : count == 1;
            error = "Swap, or place one stone (White's).";
            break;
        }
        if (!fits) return Outcome::Refused;
        JudgeBoard board = Game.board;
        for (const Point& p : stones)
            if (!placeStone(board, p.x, p.y, 1)) {
                // Off the board only when a game of another size began meanwhile.
                error = p.x < Game.size && p.y < Game.size
                            ? pointName(p, Game.size) + " is already taken."
                            : "That point is off the board.";
                return Outcome::Refused;
            }
        error.clear();
        next = applySwap2(false, swap, stones);
        Game.thinking.clear();
        Game.engineBusy = true;
        moves = Game.moves;
        setup = setupOf(Game);
    }
    if (next == Swap2Next::EngineDecides) {
        engineSwap2(moves, setup);
    } else if (next == Swap2Next::EngineMoves) {
        engineMove(boardCommand(moves), setup, true);
    } else {
        std::lock_guard<std::mutex> lock(BoardLock);
        Game.engineBusy = false;
    }
    return Outcome::Done;
}

Outcome takeBack(std::string& error) {
    int engineTakeBacks = 0;
    {
        std::lock_guard<std::mutex> lock(BoardLock);
        if (Game.engineBusy) {
            error = busyMessage();
            return Outcome::Busy;
        }
        if (Game.status != GameStatus::Playing && Game.status != GameStatus::Over) {
            error = Game.status == GameStatus::None ? "No game yet: start a new game."
                                                    : "The engine was given up: start a new game.";
            return Outcome::Refused;
        }
        // Only the player's own stones go, never those of a set-up position.
        bool ownStone = false;
        const size_t fixed = static_cast<size_t>(std::max(Game.setupStones, Game.openingStones));
        for (size_t k = fixed; k < Game.moves.size(); ++k)
            ownStone = ownStone || static_cast<int>(k % 2) + 1 == Game.playerColour;
        if (!ownStone) {
            error = "You have no stone to take back.";
            return Outcome::Refused;
        }
        // Back to the player's turn, with the player's last stone gone.
        bool playerStoneGone = false;
        while (!playerStoneGone || toMove(Game) != Game.playerColour) {
            const Point p = Game.moves.back();
            playerStoneGone = playerStoneGone || toMove(Game) != Game.playerColour;
            Game.moves.pop_back();
            Game.board.cells[p.x + Game.size * p.y] = 0;
            --Game.board.stones;
        }
        Game.status = GameStatus::Playing;
        Game.winner = 0;
        Game.five.clear();
        Game.verdict.clear();
        Game.thinking.clear();
        // A fresh engine learns the position with the next move.
        if (!engineAlive(Game.engine)) {
            Game.engineKnows = -1;
            return Outcome::Done;
        }
        // The engine never saw a winning stone of the player's.
        engineTakeBacks = std::max(0, Game.engineKnows - static_cast<int>(Game.moves.size()));
        if (engineTakeBacks == 0) return Outcome::Done;
        Game.engineBusy = true;
    }
    std::string problem;
    const bool done = takeBackInEngine(engineTakeBacks, problem);
    std::lock_guard<std::mutex> lock(BoardLock);
    if (done)
        Game.engineKnows = static_cast<int>(Game.moves.size());
    else
        engineFailed(problem);
    Game.engineBusy = false;
    return Outcome::Done;
}

std::string forbiddenMoveProblem(const JudgeBoard& board, Point p) {
    static const char* const Kinds[4] = {"", "a double three", "a double four", "an overline"};
    if (board.rule != 2 || !isFreePoint(board, p.x, p.y)) return "";
    const int kind = forbiddenKind(board, p.x, p.y);
    if (kind == 0) return "";
    return pointName(p, board.size) + " is forbidden to Black under Renju: it makes " +
           Kinds[kind] + ".";
}

std::vector<int> forbiddenPoints(const JudgeBoard& board) {
    std::vector<int> points;
    if (board.rule != 2) return points;
    loadRenjuBoard(board.cells.data(), board.size);
    for (int x = 0; x < board.size; ++x)
        for (int y = 0; y < board.size; ++y) {
            if (!isFreePoint(board, x, y)) continue;
            const int kind = isForbidden(x, y);
            if (kind != 0) points.insert(points.end(), {x, y, kind});
        }
    return points;
}

namespace {

// The game as its record: set-up stones, moves, players, date and comment.
// The caller holds BoardLock.
SgfGame gameRecord() {
    SgfGame record;
    record.size = Game.size;
    record.rule = Game.rule;
    // A set-up position is saved as set-up stones (AB, AW), the game's moves after it.
    const size_t setup = static_cast<size_t>(Game.setupStones);
    for (size_t k = 0; k < setup; ++k)
        (k % 2 == 0 ? record.setupBlack : record.setupWhite).push_back(Game.moves[k]);
    record.moves.assign(Game.moves.begin() + static_cast<long>(setup), Game.moves.end());
    record.firstColour = setup % 2 == 0 ? 1 : 2;
    record.result = Game.status != GameStatus::Over ? "?" : sgfResult(Game.winner);
    record.blackName = Game.playerColour == 1 ? "Player" : "Quorvanta";
    record.whiteName = Game.playerColour == 1 ? "Quorvanta" : "Player";
    char date[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    record.date = date;
    record.comment = "thinking time " + std::to_string(Game.turnMs) + " ms per move";
    if (Game.swap2) {
        record.comment += "\nswap2 opening: ";
        for (size_t k = 0; k < Game.swap2Record.size(); ++k)
            record.comment += (k == 0 ? "" : "; ") + Game.swap2Record[k];
        if (Game.swap2Step != Swap2Step::None) record.comment += " (not settled)";
        record.comment += ".";
    }
    return record;
}

std::string tableNote() {
    std::lock_guard<std::mutex> lock(ThinkingLock);
    return TableNote;
}

} // namespace

nlohmann::json gameJson() {
    auto points = [](const std::vector<Point>& list) {
        nlohmann::json json = nlohmann::json::array();
        for (const Point& p : list)
            json.push_back({p.x, p.y});
        return json;
    };
    std::lock_guard<std::mutex> lock(BoardLock);
    nlohmann::json forbidden = nlohmann::json::array();
    if (Game.status == GameStatus::Playing && toMove(Game) == 1) {
        const std::vector<int> found = forbiddenPoints(Game.board);
        for (size_t k = 0; k < found.size(); k += 3)
            forbidden.push_back({found[k], found[k + 1], found[k + 2]});
    }
    // The record's own properties, which a save with its analysis keeps as
    // Save game does.
    const SgfGame record = gameRecord();
    nlohmann::json root = nlohmann::json::array();
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string*>{"PB", &record.blackName},
          {"PW", &record.whiteName},
          {"DT", &record.date},
          {"GC", &record.comment},
          {"RE", &record.result}})
        if (!value->empty()) root.push_back({name, {*value}});
    nlohmann::json thinking = nlohmann::json::array();
    // "MESSAGE " is the protocol's framing, not part of what the engine says.
    for (const std::string& line : Game.thinking)
        thinking.push_back(line.size() > 8 ? line.substr(8) : "");
    return {{"status", statusName(Game.status)},
            {"engineBusy", Game.engineBusy},
            {"size", Game.size},
            {"rule", Game.rule},
            {"turnMs", Game.turnMs},
            {"you", Game.playerColour},
            {"threads", Game.threads},
            {"maxThreads", EngineThreads},
            {"toMove", toMove(Game)},
            {"moves", points(Game.moves)},
            {"setupStones", Game.setupStones},
            {"swap2", Game.swap2},
            {"swap2Step", swap2StepName(Game.swap2Step)},
            {"openingStones", Game.openingStones},
            {"swap2Notes", Game.swap2Notes},
            {"winner", Game.winner},
            {"five", points(Game.five)},
            {"verdict", Game.verdict},
            {"engineProblem", Game.engineProblem},
            {"forbidden", forbidden},
            {"thinking", thinking},
            {"thinkingColour", Game.thinkingColour},
            {"engineNote", tableNote()},
            {"root", root}};
}

namespace {

// The caller holds BoardLock.
std::string sgfOfGame() {
    return sgfText(gameRecord());
}

} // namespace

std::string gameSgf() {
    std::lock_guard<std::mutex> lock(BoardLock);
    return sgfOfGame();
}

bool savableGame(std::string& sgf) {
    std::lock_guard<std::mutex> lock(BoardLock);
    if (Game.moves.empty()) return false;
    sgf = sgfOfGame();
    return true;
}

void closeGame() {
    std::lock_guard<std::mutex> lock(BoardLock);
    if (engineRunning(Game.engine)) stopEngine(Game.engine, 5000);
}
