// Fuzz target: the command loop fed arbitrary bytes in process. The buffer is
// cut into commands as the loop reads it (a BOARD command takes its list up
// to the line beginning with D) and the loop runs on one command at a time,
// so that each command's replies and its effect on the game record can be
// checked against the protocol: every reply line is a documented one, each
// command writes the replies it owes, a refusal changes nothing, and an
// accepted TURN, BEGIN, BOARD, TAKEBACK, START, RECTSTART or RESTART leaves
// exactly the record it describes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "protocol/CommandLoop.h"
#include "protocol/GameRecord.h"
#include "protocol/Settings.h"

namespace {

// Moves of the searched requests: one iteration keeps an input to milliseconds.
constexpr int32_t FuzzDepth = 1;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The command word of a line in upper case, as the loop reads it (the line
// ends at a NUL byte).
std::string commandWord(const std::string& line) {
    const std::string text = line.substr(0, line.find('\0'));
    size_t start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    size_t end = start;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    std::string word = text.substr(start, end - start);
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return word;
}

// Reads count plain numbers (up to three digits, no sign) separated by commas
// alone, with only white space around them; false for anything else, which is
// then left to the loop's own parser and checked less closely.
bool plainNumbers(const std::string& text, size_t count, int32_t* values) {
    std::string body = text;
    while (!body.empty() && isBlank(body.back()))
        body.pop_back();
    size_t start = 0;
    while (start < body.size() && isBlank(body[start]))
        ++start;
    body = body.substr(start);
    for (size_t k = 0; k < count; ++k) {
        const size_t comma = k + 1 < count ? body.find(',') : body.size();
        if (comma == std::string::npos) return false;
        const std::string digits = body.substr(0, comma);
        if (digits.empty() || digits.size() > 3) return false;
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        values[k] = std::stoi(digits);
        body = comma < body.size() ? body.substr(comma + 1) : std::string();
    }
    return true;
}

// Reads the arguments of a plain `WORD a` or `WORD a,b` line.
bool plainArguments(const std::string& line, size_t count, int32_t* values) {
    if (line.find('\0') != std::string::npos) return false;
    const std::string word = commandWord(line);
    const size_t at = line.find_first_not_of(" \t\n\v\f\r");
    return plainNumbers(line.substr(at + word.size()), count, values);
}

struct Snapshot {
    int32_t boardSize;
    std::vector<CellIndex> moves;
};

Snapshot takeSnapshot() {
    return Snapshot{Record.boardSize,
                    std::vector<CellIndex>(Record.moves, Record.moves + Record.moveCount)};
}

bool same(const Snapshot& a, const Snapshot& b) {
    return a.boardSize == b.boardSize && a.moves == b.moves;
}

bool contains(const std::vector<CellIndex>& moves, CellIndex p) {
    for (CellIndex m : moves)
        if (m == p) return true;
    return false;
}

bool onBoard(int32_t size, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < size && y < size;
}

// The record is a game on its board: distinct points on it, no more than it holds.
void checkRecord(const std::string& where) {
    const int32_t size = Record.boardSize;
    fuzzCheck(size == 0 || (size >= 5 && size <= 20),
              where + ": board size " + std::to_string(size));
    fuzzCheck(Record.moveCount >= 0 && Record.moveCount <= size * size,
              where + ": record length " + std::to_string(Record.moveCount));
    for (int32_t k = 0; k < Record.moveCount; ++k) {
        const CellIndex p = Record.moves[k];
        fuzzCheck(onBoard(size, p % GridStride, p / GridStride), where + ": stone off the board");
        for (int32_t j = 0; j < k; ++j)
            fuzzCheck(Record.moves[j] != p, where + ": a point twice in the record");
    }
}

// The record grew by `added` stones over `before`, the rest unchanged.
void checkGrown(const Snapshot& before, const Snapshot& after, size_t added,
                const std::string& where) {
    fuzzCheck(after.boardSize == before.boardSize, where + ": board size changed");
    fuzzCheck(after.moves.size() == before.moves.size() + added, where + ": record length");
    for (size_t k = 0; k < before.moves.size(); ++k)
        fuzzCheck(after.moves[k] == before.moves[k], where + ": earlier stone changed");
}

// Checks an engine move reply: it is the record's last stone, on an empty point.
void checkMoveReply(const std::string& reply, const Snapshot& after, const std::string& where) {
    int32_t x = 0;
    int32_t y = 0;
    fuzzCheck(readMoveLine(reply, x, y), where + ": expected a move, got \"" + reply + "\"");
    fuzzCheck(onBoard(after.boardSize, x, y), where + ": move off the board");
    fuzzCheck(!after.moves.empty() && after.moves.back() == x + GridStride * y,
              where + ": the move is not the record's last stone");
    const std::vector<CellIndex> earlier(after.moves.begin(), after.moves.end() - 1);
    fuzzCheck(!contains(earlier, x + GridStride * y), where + ": move on an occupied point");
}

// The record BOARD builds from a list of plain lines; false when a line is not
// plain (the parse is then left to the loop) or the list has no DONE.
struct BoardList {
    bool plain = true;
    bool bad = false;
    std::vector<CellIndex> own;
    std::vector<CellIndex> opponent;
};

BoardList readBoardList(const std::vector<std::string>& lines, int32_t size) {
    BoardList list;
    std::vector<bool> taken(MaxPoints, false);
    for (size_t k = 1; k + 1 < lines.size(); ++k) {
        const std::string& line = lines[k];
        if (line.find_first_not_of(" \t\n\v\f\r") == std::string::npos) continue;
        int32_t values[3];
        if (line.find('\0') != std::string::npos || !plainNumbers(line, 3, values)) {
            list.plain = false;
            continue;
        }
        const CellIndex p = values[0] + GridStride * values[1];
        if (!onBoard(size, values[0], values[1]) || taken[p]) {
            list.bad = true;
            continue;
        }
        taken[p] = true;
        (values[2] == 1 ? list.own : list.opponent).push_back(p);
    }
    return list;
}

void checkBoard(const std::vector<std::string>& lines, bool listEnded,
                const std::vector<std::string>& replies, const Snapshot& before,
                const Snapshot& after, const std::string& where) {
    if (!listEnded) {
        fuzzCheck(replies.empty() && same(before, after), where + ": input ended inside the list");
        return;
    }
    fuzzCheck(replies.size() == 1, where + ": one reply");
    const std::string& reply = replies[0];
    if (reply == "ERROR No board size.") {
        fuzzCheck(before.boardSize == 0 && same(before, after), where + ": no board size");
        return;
    }
    fuzzCheck(before.boardSize != 0, where + ": no board size not reported");
    const BoardList list = readBoardList(lines, before.boardSize);
    if (reply == "ERROR Board error.") {
        fuzzCheck(same(before, after), where + ": refused list changed the record");
        const bool balanced =
            list.own.size() == list.opponent.size() || list.opponent.size() == list.own.size() + 1;
        fuzzCheck(!list.plain || list.bad || !balanced, where + ": a good list refused");
        return;
    }
    fuzzCheck(after.boardSize == before.boardSize, where + ": board size changed");
    const bool full = reply == "ERROR Board full.";
    if (full) {
        fuzzCheck(after.moves.size() == size_t(after.boardSize * after.boardSize),
                  where + ": board full on a board that is not");
    } else {
        checkMoveReply(reply, after, where);
    }
    if (!list.plain) return;
    fuzzCheck(!list.bad, where + ": a bad list accepted");
    // Each colour keeps its listed order on its own parity.
    const bool engineFirst = list.own.size() == list.opponent.size();
    const std::vector<CellIndex>& first = engineFirst ? list.own : list.opponent;
    const std::vector<CellIndex>& second = engineFirst ? list.opponent : list.own;
    std::vector<CellIndex> expected;
    for (size_t k = 0; k < first.size(); ++k) {
        expected.push_back(first[k]);
        if (k < second.size()) expected.push_back(second[k]);
    }
    fuzzCheck(after.moves.size() == expected.size() + (full ? 0 : 1), where + ": record length");
    for (size_t k = 0; k < expected.size(); ++k)
        fuzzCheck(after.moves[k] == expected[k], where + ": record differs from the list");
}

// Checks one command's replies and its effect on the record.
void checkCommand(const std::string& word, const std::vector<std::string>& lines, bool listEnded,
                  const std::vector<std::string>& replies, const Snapshot& before,
                  int32_t exactFiveBefore) {
    const Snapshot after = takeSnapshot();
    const std::string where = "command " + word;
    const std::string reply = replies.size() == 1 ? replies[0] : std::string();
    const bool one = replies.size() == 1;
    // A new game drops exact five, except in the analysis GUI's session, which
    // sends START before each move and sets the rule once.
    const int32_t newGameExactFive = GuiSession ? exactFiveBefore : 0;
    if (word == "START") {
        // The GUI's session reads a height too, and plays square boards only.
        const bool notSquare = GuiSession && reply == "ERROR Only square boards are supported.";
        fuzzCheck(one && (reply == "OK" || reply == "ERROR Size error." || notSquare),
                  where + ": reply");
        fuzzCheck(after.moves.empty() && Settings.exactFive == newGameExactFive,
                  where + ": record not emptied");
        int32_t n = 0;
        const bool plain = plainArguments(lines[0], 1, &n);
        if (reply == "OK") {
            fuzzCheck(!plain || after.boardSize == n, where + ": size not taken");
        } else {
            fuzzCheck(after.boardSize == before.boardSize, where + ": refused size taken");
            fuzzCheck(!plain || n < 5 || n > 20 || notSquare, where + ": a good size refused");
        }
    } else if (word == "RECTSTART") {
        fuzzCheck(one && (reply == "OK" || reply == "ERROR Size error."), where + ": reply");
        int32_t size[2] = {0, 0};
        const bool plain = plainArguments(lines[0], 2, size);
        const int32_t w = size[0];
        const int32_t h = size[1];
        if (reply == "OK") {
            fuzzCheck(after.moves.empty() && Settings.exactFive == newGameExactFive,
                      where + ": not a new game");
            fuzzCheck(!plain || (after.boardSize == w && w == h), where + ": size not taken");
        } else {
            fuzzCheck(same(before, after) && Settings.exactFive == exactFiveBefore,
                      where + ": a refusal changed the game");
            fuzzCheck(!plain || w != h || w < 5 || w > 20, where + ": a good size refused");
        }
    } else if (word == "RESTART") {
        fuzzCheck(one && reply == "OK", where + ": reply");
        fuzzCheck(after.moves.empty() && after.boardSize == before.boardSize, where + ": record");
    } else if (word == "TURN") {
        fuzzCheck(one, where + ": one reply");
        int32_t point[2] = {0, 0};
        const bool plain = plainArguments(lines[0], 2, point);
        const int32_t x = point[0];
        const int32_t y = point[1];
        if (reply == "ERROR No board size.") {
            fuzzCheck(before.boardSize == 0, where + ": there is a board");
        } else if (reply == "ERROR Board full.") {
            checkGrown(before, after, 1, where);
            fuzzCheck(after.moves.size() == size_t(after.boardSize * after.boardSize),
                      where + ": board full on a board that is not");
        } else if (reply.compare(0, 6, "ERROR ") == 0) {
            fuzzCheck(reply == "ERROR Bad coordinates." || reply == "ERROR Point occupied." ||
                          reply == "ERROR Coordinates outside the board.",
                      where + ": reply " + reply);
            fuzzCheck(before.boardSize != 0, where + ": no board size not reported");
            if (plain) {
                const bool off = !onBoard(before.boardSize, x, y);
                const bool taken = !off && contains(before.moves, x + GridStride * y);
                fuzzCheck(reply != "ERROR Bad coordinates." &&
                              (reply == "ERROR Coordinates outside the board.") == off &&
                              (reply == "ERROR Point occupied.") == taken,
                          where + ": wrong refusal " + reply);
            }
        } else {
            checkGrown(before, after, 2, where);
            checkMoveReply(reply, after, where);
        }
        if (reply.compare(0, 6, "ERROR ") == 0 && reply != "ERROR Board full.") {
            fuzzCheck(same(before, after), where + ": a refusal changed the record");
        } else if (plain) {
            fuzzCheck(after.moves[before.moves.size()] == x + GridStride * y,
                      where + ": the opponent's stone is not the one sent");
        }
    } else if (word == "BEGIN") {
        fuzzCheck(one, where + ": one reply");
        if (reply == "ERROR No board size.") {
            fuzzCheck(before.boardSize == 0 && same(before, after), where + ": no board size");
        } else if (reply == "ERROR Board full.") {
            fuzzCheck(same(before, after), where + ": a refusal changed the record");
            fuzzCheck(before.moves.size() == size_t(before.boardSize * before.boardSize),
                      where + ": board full on a board that is not");
        } else {
            checkGrown(before, after, 1, where);
            checkMoveReply(reply, after, where);
            const int32_t centre = before.boardSize / 2;
            fuzzCheck(!before.moves.empty() || after.moves[0] == centre * (GridStride + 1),
                      where + ": the first stone is not the centre");
        }
    } else if (word == "BOARD") {
        checkBoard(lines, listEnded, replies, before, after, where);
    } else if (word == "TAKEBACK") {
        fuzzCheck(one && reply == "OK", where + ": reply");
        fuzzCheck(after.boardSize == before.boardSize, where + ": board size changed");
        const size_t expected = before.moves.empty() ? 0 : before.moves.size() - 1;
        fuzzCheck(after.moves.size() == expected, where + ": not one stone taken back");
        for (size_t k = 0; k < expected; ++k)
            fuzzCheck(after.moves[k] == before.moves[k], where + ": earlier stone changed");
    } else if (word == "ABOUT") {
        fuzzCheck(one && reply == AboutLine, where + ": reply");
        fuzzCheck(same(before, after), where + ": record changed");
    } else if (word == "YXSHOWFORBID") {
        fuzzCheck(one && reply.compare(0, 7, "FORBID ") == 0, where + ": reply");
        fuzzCheck(same(before, after), where + ": record changed");
    } else if (word.compare(0, 2, "YX") == 0) {
        // The analysis GUI's other commands set positions and search them;
        // every line they write is checked as a documented one above.
    } else {
        // INFO, END, unknown words and blank lines: no reply, no change to the record.
        fuzzCheck(replies.empty(), where + ": unexpected reply");
        fuzzCheck(same(before, after), where + ": record changed");
    }
    checkRecord(where);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetEngine(FuzzDepth);
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The lines as std::getline cuts them: a last line without its line end counts.
    std::vector<std::string> lines;
    for (size_t start = 0; start < input.size();) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
    }

    for (size_t k = 0; k < lines.size();) {
        // 1. One command: a BOARD takes its list up to the line beginning with D.
        const std::string word = commandWord(lines[k]);
        std::vector<std::string> command{lines[k++]};
        bool listEnded = true;
        if (word == "BOARD") {
            listEnded = false;
            while (k < lines.size() && !listEnded) {
                command.push_back(lines[k++]);
                const char c = command.back().empty() ? '\0' : command.back()[0];
                listEnded = c == 'D' || c == 'd';
            }
        }
        std::string text;
        for (const std::string& line : command)
            text += line + "\n";

        // 2. The loop on that command alone.
        const Snapshot before = takeSnapshot();
        const int32_t exactFiveBefore = Settings.exactFive;
        std::istringstream in(text);
        runCommandLoop(in);

        // 3. Every line documented; MESSAGE lines come before the reply they belong to.
        std::vector<std::string> replies;
        for (const std::string& line : takeReplies()) {
            fuzzCheck(isDocumentedLine(line), "undocumented reply \"" + line + "\"");
            if (line.compare(0, 8, "MESSAGE ") == 0)
                fuzzCheck(replies.empty(), "a MESSAGE line after the reply");
            else
                replies.push_back(line);
        }
        checkCommand(word, command, listEnded, replies, before, exactFiveBefore);
        if (word == "END") break;
    }
    return 0;
}
