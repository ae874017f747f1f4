#include "BoardGame.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "AI/Forbidden.h"
#include "Sgf.h"

BoardGame Game;
std::mutex BoardLock;
std::mutex ThinkingLock;
int EngineThreads = 1;
std::vector<std::string> LiveThinking;
int LiveColour = 0;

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
        const ReadStatus status = readAnswer(Game.engine, slice, line, &thinking);
        if (thinking.size() != known) {
            std::lock_guard<std::mutex> lock(ThinkingLock);
            LiveThinking = thinking;
        }
        if (status != ReadStatus::TimedOut || left <= 100) return status;
    }
}

// Reads the engine's answer to a request already sent; returns false (the
// engine then stopped) when it crashed or hung. A move request's MESSAGE
// lines go to thinking.
bool readLine(int timeoutMs, std::string& line, std::vector<std::string>* thinking,
              std::string& problem) {
    const ReadStatus status = thinking != nullptr ? readThinking(timeoutMs, line, *thinking)
                                                  : readAnswer(Game.engine, timeoutMs, line);
    if (status == ReadStatus::Closed) {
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
    const std::string how = reapEngine(Game.engine, 2000);
    problem = "The engine stopped (" + how + "). Start a new game to play a fresh engine.";
    return false;
}

// Starts a fresh engine when none runs, or the last one has exited since its
// last request (killed while it waited, say): the player sees a problem only
// when the new one cannot be started.
bool ensureEngine(std::string& problem) {
    if (engineAlive(Game.engine) || startEngine(Game.engine)) return true;
    problem = "The engine " + Game.engine.path + " could not be started.";
    return false;
}

// Starts the engine when it does not run and sets up a game of `setup`.
bool setUpEngine(const GameSetup& setup, std::string& problem) {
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
void engineMove(const std::string& request, const GameSetup& setup, bool whole) {
    std::string line;
    std::string problem;
    std::vector<std::string> thinking;
    const int colour = setup.playerColour == 1 ? 2 : 1;
    const bool answered =
        (!whole || prepareEngine(setup.size, setup.rule, setup.turnMs, setup.threads, problem)) &&
        searchInEngine(request, setup.turnMs, colour, line, thinking, problem);
    std::lock_guard<std::mutex> lock(BoardLock);
    Game.thinking = thinking;
    if (answered)
        playEngineAnswer(line);
    else
        engineFailed(problem);
    Game.engineBusy = false;
}

// Returns the point as the page labels it: column letter, row number from the top.
std::string pointName(Point p) {
    return std::string(1, static_cast<char>('A' + p.x)) + std::to_string(p.y + 1);
}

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

GameSetup setupOf(const BoardGame& game) {
    return GameSetup{game.size, game.rule, game.turnMs, game.playerColour, game.threads};
}

} // namespace

std::string busyMessage() {
    if (!Game.busyWith.empty()) return "The engine is " + Game.busyWith + ".";
    return "The engine is still busy with the last request: try again when it has answered.";
}

bool prepareEngine(int size, int rule, int ms, int threads, std::string& problem) {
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

std::string boardCommand(const std::vector<Point>& moves) {
    // The side to move is the engine (1), in the order of the game, which the
    // engine keeps for each colour.
    const size_t mover = moves.size() % 2;
    std::string text = "BOARD\n";
    for (size_t k = 0; k < moves.size(); ++k)
        text += pointText(moves[k]) + (k % 2 == mover ? ",1\n" : ",2\n");
    return text + "DONE\n";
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
    if (engineToMove) {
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
        if (Game.engineBusy) {
            error = busyMessage();
            return Outcome::Busy;
        }
        if (Game.status != GameStatus::Playing) {
            error = Game.status == GameStatus::None ? "No game yet: start a new game."
                                                    : "The game is over: start a new game.";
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
            static const char* const Kinds[4] = {"", "a double three", "a double four",
                                                 "an overline"};
            const int kind = forbiddenKind(Game.board, x, y);
            if (kind != 0) {
                error = pointName(p) + " is forbidden to Black under Renju: it makes " +
                        Kinds[kind] + ".";
                return Outcome::Refused;
            }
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
        for (size_t k = Game.setupStones; k < Game.moves.size(); ++k)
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

nlohmann::json gameJson() {
    auto points = [](const std::vector<Point>& list) {
        nlohmann::json json = nlohmann::json::array();
        for (const Point& p : list)
            json.push_back({p.x, p.y});
        return json;
    };
    std::lock_guard<std::mutex> lock(BoardLock);
    nlohmann::json forbidden = nlohmann::json::array();
    if (Game.status == GameStatus::Playing) {
        const std::vector<int> found = forbiddenPoints(Game.board);
        for (size_t k = 0; k < found.size(); k += 3)
            forbidden.push_back({found[k], found[k + 1], found[k + 2]});
    }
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
            {"winner", Game.winner},
            {"five", points(Game.five)},
            {"verdict", Game.verdict},
            {"engineProblem", Game.engineProblem},
            {"forbidden", forbidden},
            {"thinking", thinking}};
}

namespace {

// The caller holds BoardLock.
std::string sgfOfGame() {
    SgfGame record;
    record.size = Game.size;
    record.rule = Game.rule;
    record.moves = Game.moves;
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
    if (Game.setupStones > 0)
        record.comment +=
            "; the first " + std::to_string(Game.setupStones) + " stones are a set-up position";
    return sgfText(record);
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
