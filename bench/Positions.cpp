// Positions mode: each line of a text file is a position that the engine's
// driver searches to a fixed depth, as the engine would search it after
// START, INFO rule, INFO static and BOARD, with the clock replaced by the
// depth limit.
//
//   size rule static x,y,who x,y,who ...     who 1: the side to move, 2: the other
//   game:NAME size rule static stones ...    lines of one game share the table
//   # a comment, to the end of the line
//
// A line without a game tag, and the first line of each game, starts as a
// fresh engine process does after its first START: the generator seeded as at
// start-up and the keys drawn and the table emptied by START. The next lines of
// the same game, which must follow it directly, keep keys, table and generator,
// as the moves of one game do. The output has no times, so it is the same on
// every run.
#include "Positions.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AI/Heuristic.h"
#include "AI/MoveRequest.h"
#include "AI/SearchControl.h"
#include "AI/SearchDriver.h"
#include "AI/TransTable.h"
#include "protocol/GameRecord.h"
#include "protocol/Random.h"
#include "protocol/Settings.h"

namespace {

struct Position {
    std::string game; // empty: not part of a game
    int32_t size = 0;
    int32_t rule = 0;
    int32_t staticValue = 0;         // the INFO static value
    std::vector<CellIndex> own;      // the side to move's stones, in file order
    std::vector<CellIndex> opponent; // the other side's stones, in file order
};

// Returns whether the whole word is a decimal integer that fits 32 bits.
bool parseInt(const std::string& word, int32_t& value) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// Parses one line without its comment; returns an empty string on success, the
// reason of the refusal otherwise.
std::string parseLine(const std::string& text, Position& p) {
    std::istringstream words(text);
    std::string word;
    std::vector<std::string> fields;
    while (words >> word)
        fields.push_back(word);
    size_t next = 0;
    if (fields[0].compare(0, 5, "game:") == 0) {
        p.game = fields[0].substr(5);
        if (p.game.empty()) return "empty game name";
        next = 1;
    }
    if (fields.size() < next + 3) return "expected size, rule and static before the stones";
    if (!parseInt(fields[next], p.size) || p.size < 5 || p.size > 20) return "size must be 5 to 20";
    if (!parseInt(fields[next + 1], p.rule) || p.rule < 0 || p.rule > 2)
        return "rule must be 0, 1 or 2";
    if (!parseInt(fields[next + 2], p.staticValue)) return "static must be an integer";
    std::set<CellIndex> taken;
    for (size_t k = next + 3; k < fields.size(); ++k) {
        const std::string& stone = fields[k];
        const size_t first = stone.find(',');
        const size_t second = first == std::string::npos ? first : stone.find(',', first + 1);
        int32_t x = 0, y = 0, who = 0;
        if (second == std::string::npos || !parseInt(stone.substr(0, first), x) ||
            !parseInt(stone.substr(first + 1, second - first - 1), y) ||
            !parseInt(stone.substr(second + 1), who))
            return "stone '" + stone + "' is not x,y,who";
        if (x < 0 || x >= p.size || y < 0 || y >= p.size)
            return "stone '" + stone + "' is off the board";
        if (who != 1 && who != 2) return "stone '" + stone + "': who must be 1 or 2";
        const CellIndex point = x + GridStride * y;
        if (!taken.insert(point).second) return "stone '" + stone + "' names a point twice";
        (who == 1 ? p.own : p.opponent).push_back(point);
    }
    const size_t own = p.own.size();
    const size_t opponent = p.opponent.size();
    if (opponent != own && opponent != own + 1)
        return "the side to move must have as many stones as the other side, or one fewer";
    if (static_cast<int32_t>(own + opponent) >= p.size * p.size) return "the board is full";
    return "";
}

// What START does in the command loop, for the board size of the position.
void startGame(int32_t size) {
    Record.moveCount = 0;
    Settings.exactFive = 0;
    Record.boardSize = size;
    resetKeysAndTable();
}

// Enters the position as BOARD does: each colour keeps its order on its parity.
void enterPosition(const Position& p) {
    applyInfo("rule", p.rule);
    applyInfo("static", p.staticValue);
    const bool ownFirst = p.own.size() == p.opponent.size();
    const std::vector<CellIndex>& first = ownFirst ? p.own : p.opponent;
    const std::vector<CellIndex>& second = ownFirst ? p.opponent : p.own;
    for (size_t k = 0; k < first.size(); ++k)
        Record.moves[2 * k] = first[k];
    for (size_t k = 0; k < second.size(); ++k)
        Record.moves[2 * k + 1] = second[k];
    Record.moveCount = static_cast<int32_t>(first.size() + second.size());
}

// Searches the record as the engine answers a move request and prints what
// the engine reports: its iteration lines without the time field, each
// followed by its expected lines when they are asked for, the nodes and
// depth of its summary, and the move.
void searchAndPrint(int32_t depth, int32_t ranks, bool lines) {
    MoveBudget.store(firstMoveBudget());
    if (Record.moveCount == 0) {
        const int32_t centre = Record.boardSize / 2;
        std::printf("move %d,%d\n", centre, centre);
        return;
    }
    BoardGrid grid;
    prepareSearchGrid(grid);
    StopHandshake.store(0);
    SoftStop.store(0);
    int32_t m = driveSearch(grid, DriverOptions{false, depth, false, ranks, lines});
    const int32_t n = Window.windowSize;
    if (LastDriverReport.threatWin != 0) {
        std::printf("forced win by fours\n");
        printLines(0);
    } else {
        for (int32_t k = 0; k < LastDriverIterations.count; ++k) {
            const int32_t move = LastDriverIterations.move[k];
            std::printf("%d;%d;(%d,%d)\n", k + 1, LastDriverIterations.score[k], move % n,
                        move / n);
            printLines(k + 1);
        }
        std::printf("nodes %lld depth %d-%d\n", static_cast<long long>(LastDriverReport.nodes),
                    LastDriverReport.depth, LastDriverReport.ply);
    }
    // The engine's guard against a point that is not free, as after a request.
    if (m < 0 || m >= n * n || grid.cells[(m % n) * GridStride + m / n] != 0)
        m = heuristicMove(grid);
    std::printf("move %d,%d\n", Window.xOffset + m % n, Window.yOffset + m / n);
}

} // namespace

void printLines(int32_t depth) {
    for (int32_t k = 0; k < LastDriverLines.count; ++k) {
        const DriverLine& entry = LastDriverLines.entry[k];
        if (entry.depth != depth) continue;
        char text[1024];
        formatLineReport(text, sizeof text, entry.rank, entry.depth, entry.score, entry.line,
                         entry.nodes, -1);
        std::printf("%s\n", text);
    }
}

int runPositions(const char* path, int32_t depth, int32_t ranks, bool lines) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "%s: cannot open\n", path);
        return 1;
    }
    // The settings a fresh process starts with, before any INFO line.
    const EngineSettings freshSettings = Settings;
    bool refused = false;
    std::string currentGame;
    std::set<std::string> endedGames;
    std::string text;
    for (int32_t lineNumber = 1; std::getline(file, text); ++lineNumber) {
        const size_t comment = text.find('#');
        if (comment != std::string::npos) text.erase(comment);
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;

        Position p;
        std::string reason = parseLine(text, p);
        const bool continues = !p.game.empty() && p.game == currentGame;
        if (reason.empty() && !p.game.empty() && !continues && endedGames.count(p.game) != 0)
            reason = "game " + p.game + " resumed after other positions";
        if (reason.empty() && continues && p.size != Record.boardSize)
            reason = "board size differs from the game's earlier positions";
        if (!reason.empty()) {
            std::fprintf(stderr, "%s:%d: %s\n", path, lineNumber, reason.c_str());
            refused = true;
            continue;
        }

        if (!continues) {
            if (!currentGame.empty()) endedGames.insert(currentGame);
            Settings = freshSettings;
            seedRandom(RandomSeed);
            startGame(p.size);
        }
        currentGame = p.game;
        enterPosition(p);
        std::printf("line %d%s%s: size %d rule %d %s stones %d\n", lineNumber,
                    p.game.empty() ? "" : " game:", p.game.c_str(), p.size, p.rule,
                    Settings.wholeBoard != 0 ? "board" : "window", Record.moveCount);
        searchAndPrint(depth, ranks, lines);
    }
    return refused ? 1 : 0;
}
