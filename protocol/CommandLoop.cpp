#include "protocol/CommandLoop.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string>

#include "AI/Forbidden.h"
#include "AI/MoveRequest.h"
#include "AI/SearchDriver.h"
#include "AI/Swap2.h"
#include "AI/TransTable.h"
#include "protocol/AnalysisMarks.h"
#include "protocol/GameRecord.h"
#include "protocol/GuiOpenings.h"
#include "protocol/Output.h"
#include "protocol/Platform.h"
#include "protocol/Processors.h"
#include "protocol/Settings.h"
#include "protocol/Version.h"

bool GuiSession = false;

namespace {

// Where the loop reads its lines: the given stream (the in-process drivers),
// or the manager's input through the platform's reader when stream is null.
struct LineInput {
    std::istream* stream;
};

// Returns whether a line was read, as std::getline does, and notes by when
// the input had arrived: the move's clock runs from there.
bool readLine(LineInput& input, std::string& line) {
    if (input.stream != nullptr) {
        RequestArrivalMs = 0;
        return static_cast<bool>(std::getline(*input.stream, line));
    }
    const bool read = readInputLine(line);
    RequestArrivalMs = inputArrivalMs();
    return read;
}

// A cursor over one input line; parsing stops at the end or at a NUL byte.
struct LineCursor {
    const char* p;
};

void skipBlanks(LineCursor& cur) {
    while (isBlankByte(*cur.p))
        ++cur.p;
}

// Returns the next word (empty when the line has none), as the input reader
// reads the command words it looks for.
std::string readWord(LineCursor& cur) {
    const WordSpan word = firstWord(cur.p, cur.p + std::strlen(cur.p));
    cur.p = word.end;
    return std::string(word.begin, word.end);
}

// Returns whether a decimal integer (leading white space and a sign allowed)
// was read into value. A number outside the 32-bit range counts as no number,
// so a huge value can never wrap into a plausible one.
bool readInt(LineCursor& cur, int32_t& value) {
    skipBlanks(cur);
    const char* q = cur.p;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (*q < '0' || *q > '9') return false;
    int64_t magnitude = 0;
    bool tooLarge = false;
    for (; *q >= '0' && *q <= '9'; ++q) {
        magnitude = magnitude * 10 + (*q - '0');
        if (magnitude > int64_t(INT32_MAX) + 1) {
            tooLarge = true;
            magnitude = int64_t(INT32_MAX) + 1;
        }
    }
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (tooLarge || signedValue > INT32_MAX) return false;
    cur.p = q;
    value = static_cast<int32_t>(signedValue);
    return true;
}

// Returns whether the next character is c, consuming it (no white space skipped).
bool readChar(LineCursor& cur, char c) {
    if (*cur.p != c) return false;
    ++cur.p;
    return true;
}

// Returns whether "x,y" was read: the comma directly after the first number.
bool readPair(LineCursor& cur, int32_t& x, int32_t& y) {
    return readInt(cur, x) && readChar(cur, ',') && readInt(cur, y);
}

// Returns whether the line holds nothing but white space.
bool isBlankLine(const std::string& line) {
    for (char c : line)
        if (!isBlankByte(c)) return false;
    return true;
}

// Returns whether (x, y) lies on the current board.
bool onBoard(int32_t x, int32_t y) {
    return x >= 0 && x < Record.boardSize && y >= 0 && y < Record.boardSize;
}

// Returns whether the record already holds the point.
bool occupied(CellIndex point) {
    for (int32_t k = 0; k < Record.moveCount; ++k)
        if (Record.moves[k] == point) return true;
    return false;
}

void startNewGame(const LineInput& in, int32_t size) {
    // The analysis GUI sends START before each of its moves: the same game
    // goes on, and what the table learnt of it stays for the next search.
    const bool sameGame = GuiSession && size == Record.boardSize;
    Record.moveCount = 0;
    if (!GuiSession) Settings.exactFive = 0;
    Record.boardSize = size;
    // The first new game of the process brings the whole table into memory
    // before OK: a search that faulted it in page by page would run at a
    // fraction of its speed. A manager that waits for OK pays nothing for it;
    // one that has written the first request already (a judge that writes
    // everything at once, a manager that sends the request without waiting,
    // a judge that stopped the process during START and wrote it meanwhile)
    // counts this work in that move, which must not wait for it: once the
    // request is seen, the rest of the table comes in beside the search.
    const bool whole = prepareTable(in.stream == nullptr ? moveRequestWaiting : nullptr);
    // The search's threads before the table's own: starting one waits while
    // the system brings pages in.
    prepareSearchThreads();
    if (!whole) prepareTableAlongside();
    if (!sameGame) resetKeysAndTable();
}

// Set when the engine has answered a move request of the game (TURN, BEGIN,
// BOARD) with a move: the position to ponder is then the one after it.
bool GameMoveAnswered = false;

// The thread_num value last said to be more than the processors, so that the
// manager is told once per setting, not on every move.
int32_t ThreadsAskedNoted = 1;

// Asks for the engine's move, enters it into the record and writes it. In
// the analysis GUI's session the search is shown as it goes, with `ranks`
// ranked moves (yxnbest) or only its best.
void replyWithMove(int32_t ranks = 0) {
    // With no empty point there is no legal answer; the search must not be
    // asked for one.
    if (Record.moveCount >= Record.boardSize * Record.boardSize) {
        sendLine("ERROR Board full.\n");
        return;
    }
    if (ThreadsAsked > Settings.threadNum && ThreadsAsked != ThreadsAskedNoted) {
        sendLine("MESSAGE Searching on %d of the %d threads asked for: one per processor this "
                 "process may run on.\n",
                 Settings.threadNum, ThreadsAsked);
        ThreadsAskedNoted = ThreadsAsked;
    }
    const bool marks = GuiSession || ranks > 0;
    if (marks) startMarks(ranks);
    CellIndex p = computeMove();
    if (marks) endMarks(p);
    Record.moves[Record.moveCount++] = p;
    sendLine("%d,%d\n", p % GridStride, p / GridStride);
    noteMoveAnswered();
    if (ranks == 0) GameMoveAnswered = true;
}

void handleStart(const LineInput& in, LineCursor& args) {
    // A refused size, a missing or unreadable one included, still empties the
    // record and drops exact five, so the manager cannot play on with a
    // half-kept game.
    Record.moveCount = 0;
    if (!GuiSession) Settings.exactFive = 0;
    int32_t size = 0;
    if (!readInt(args, size) || size < 5 || size > 20) {
        sendLine("ERROR Size error.\n");
        return;
    }
    // The analysis GUI gives width and height; only square boards are played.
    int32_t height = 0;
    if (GuiSession && readInt(args, height) && height != size) {
        sendLine("ERROR Only square boards are supported.\n");
        return;
    }
    startNewGame(in, size);
    sendLine("OK\n");
    noteNewGameReady();
}

void handleRectStart(const LineInput& in, LineCursor& args) {
    int32_t width = 0;
    int32_t height = 0;
    if (!readPair(args, width, height) || width != height || width < 5 || width > 20) {
        sendLine("ERROR Size error.\n");
        return;
    }
    startNewGame(in, width);
    sendLine("OK\n");
    noteNewGameReady();
}

void handleTurn(LineCursor& args) {
    // Every refusal leaves the record untouched, so the manager can resend.
    if (Record.boardSize == 0) {
        sendLine("ERROR No board size.\n");
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    if (!readPair(args, x, y)) {
        sendLine("ERROR Bad coordinates.\n");
        return;
    }
    if (!onBoard(x, y)) {
        sendLine("ERROR Coordinates outside the board.\n");
        return;
    }
    CellIndex point = x + GridStride * y;
    if (occupied(point)) {
        sendLine("ERROR Point occupied.\n");
        return;
    }
    Record.moves[Record.moveCount++] = point;
    replyWithMove();
}

void handleBegin() {
    if (Record.boardSize == 0) {
        sendLine("ERROR No board size.\n");
        return;
    }
    replyWithMove();
}

// Reads the position lines up to DONE and, when answer is set, answers with
// the engine's move; returns false when the input ended inside the list.
bool handleBoard(LineInput& in, bool answer) {
    // 1. Collect the list. Distinct points on the board are at most 400, so
    //    the two lists cannot overflow; a bad line spoils the whole list but
    //    the rest is still read so that DONE is not taken for a command.
    CellIndex own[MaxPoints];
    CellIndex opponent[MaxPoints];
    int32_t ownCount = 0;
    int32_t opponentCount = 0;
    bool taken[MaxPoints] = {};
    bool bad = false;
    std::string line;
    for (;;) {
        if (!readLine(in, line)) return false;
        if (!line.empty() && (line[0] == 'D' || line[0] == 'd')) break;
        if (isBlankLine(line)) continue;
        LineCursor cur{line.c_str()};
        int32_t x = 0;
        int32_t y = 0;
        int32_t who = 0;
        if (!readPair(cur, x, y) || !readChar(cur, ',') || !readInt(cur, who) || !onBoard(x, y)) {
            bad = true;
            continue;
        }
        CellIndex point = x + GridStride * y;
        if (taken[point]) {
            bad = true;
            continue;
        }
        taken[point] = true;
        if (who == 1)
            own[ownCount++] = point;
        else
            opponent[opponentCount++] = point;
    }

    // 2. Refuse what cannot be entered; the old record stays as it was.
    if (Record.boardSize == 0) {
        sendLine("ERROR No board size.\n");
        return true;
    }
    bool engineFirst = ownCount == opponentCount;
    if (bad || (!engineFirst && opponentCount != ownCount + 1)) {
        sendLine("ERROR Board error.\n");
        return true;
    }

    // 3. Only the parity of an entry carries its colour, so each colour keeps
    //    its listed order on its own parity.
    const CellIndex* first = engineFirst ? own : opponent;
    const CellIndex* second = engineFirst ? opponent : own;
    int32_t firstCount = engineFirst ? ownCount : opponentCount;
    for (int32_t k = 0; k < firstCount; ++k)
        Record.moves[2 * k] = first[k];
    for (int32_t k = 0; k < ownCount + opponentCount - firstCount; ++k)
        Record.moves[2 * k + 1] = second[k];
    Record.moveCount = ownCount + opponentCount;

    // 4. The engine moves on the rebuilt position (the analysis GUI's yxboard
    //    only sets it).
    if (answer) replyWithMove();
    return true;
}

// yxnbest N: the engine's move on the position as it stands, its N best
// moves shown to the GUI per finished iteration (N held to 1..MaxRanks).
void handleNbest(LineCursor& args) {
    int32_t ranks = 0;
    if (!readInt(args, ranks)) ranks = 1;
    ranks = ranks < 1 ? 1 : ranks > MaxRanks ? MaxRanks : ranks;
    if (Record.boardSize == 0) {
        sendLine("ERROR No board size.\n");
        return;
    }
    replyWithMove(ranks);
}

// Reads the swap2 stones up to DONE (in the order placed, Black first; a
// colour field after them is ignored) and answers with the engine's
// decision: SWAP, or the stones it places, on one line. Returns false when
// the input ended inside the list.
bool handleSwap2Board(LineInput& in) {
    // 1. Collect the stones; as for BOARD, a bad line spoils the list but the
    //    rest is read up to DONE. More than five can be no swap2 decision.
    CellIndex stones[MaxPoints];
    int32_t count = 0;
    bool taken[MaxPoints] = {};
    bool bad = false;
    std::string line;
    for (;;) {
        if (!readLine(in, line)) return false;
        if (!line.empty() && (line[0] == 'D' || line[0] == 'd')) break;
        if (isBlankLine(line)) continue;
        LineCursor cur{line.c_str()};
        int32_t x = 0;
        int32_t y = 0;
        if (!readPair(cur, x, y) || !onBoard(x, y) || taken[x + GridStride * y] || count >= 5) {
            bad = true;
            continue;
        }
        taken[x + GridStride * y] = true;
        stones[count++] = x + GridStride * y;
    }

    // 2. Refuse what is no swap2 decision; the record stays as it was.
    if (Record.boardSize == 0) {
        sendLine("ERROR No board size.\n");
        return true;
    }
    if (bad || (count != 0 && count != 3 && count != 5)) {
        sendLine("ERROR Swap2 board error.\n");
        return true;
    }

    // 3. Decide, and keep the stones placed in the record, so that a TURN
    //    may follow as well as the BOARD that managers send.
    const Swap2Answer answer = decideSwap2(stones, count);
    if (answer.swap) {
        sendLine("SWAP\n");
    } else {
        char text[64];
        int length = 0;
        for (int32_t k = 0; k < answer.count; ++k) {
            const CellIndex p = answer.stones[k];
            Record.moves[Record.moveCount++] = p;
            length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                                    "%s%d,%d", k > 0 ? " " : "", p % GridStride, p / GridStride);
        }
        sendLine("%s\n", text);
    }
    noteMoveAnswered();
    return true;
}

void handleInfo(LineCursor& args) {
    std::string key = readWord(args);
    int32_t value = 0;
    // A line without an integer value sets nothing (a folder path, for one).
    if (key.empty() || !readInt(args, value)) return;
    applyInfo(key.c_str(), value);
    // A judge may send thread_num with the first position; its threads are
    // started here, not on that move's clock.
    if (key == "thread_num" && Record.boardSize != 0) prepareSearchThreads();
}

void handleAbout() {
    sendLine("name=\"Quorvanta\", version=\"" QUORVANTA_VERSION "\", author=\"Quorvanta team\", "
             "country=\"International\", "
             "email=\"quorvanta@example.org\", www=\"https://example.org/quorvanta\"\n");
}

void handleTakeback() {
    if (Record.moveCount > 0) --Record.moveCount;
    sendLine("OK\n");
}

} // namespace

// The analysis GUI's own commands. Every line the GUI reads from the engine
// that is not one of its known kinds (OK, MESSAGE, DETAIL, DEBUG, ERROR,
// UNKNOWN, FORBID) is taken for a move, so these write nothing else.
namespace {

// FORBID and the first player's forbidden points under Renju, each as x then
// y in two digits, then a full stop; "FORBID ." under the other rules.
void handleShowForbid() {
    std::string text = "FORBID ";
    const int32_t size = Record.boardSize;
    if (Settings.renju != 0 && size != 0) {
        static int32_t cells[MaxPoints];
        std::fill(cells, cells + size * size, 0);
        for (int32_t k = 0; k < Record.moveCount; ++k) {
            const CellIndex p = Record.moves[k];
            cells[p % GridStride + size * (p / GridStride)] = k % 2 == 0 ? 1 : 2;
        }
        loadRenjuBoard(cells, size);
        for (int32_t x = 0; x < size; ++x)
            for (int32_t y = 0; y < size; ++y) {
                if (cells[x + size * y] != 0 || isForbidden(x, y) == 0) continue;
                char point[24];
                std::snprintf(point, sizeof point, "%02d%02d", x, y);
                text += point;
            }
    }
    text += '.';
    sendLine("%s\n", text.c_str());
}

// The limits the GUI's settings offer: the threads the engine can search on,
// and the table's size as the power of two of its KiB (whatever hash_size
// asks, the table keeps its one size).
void handleShowInfo() {
    const int32_t threads = std::min(MaxSearchThreads, usableProcessors());
    int32_t hashPower = 0;
    while ((uint64_t(1024) << (hashPower + 1)) <= tableBytes())
        ++hashPower;
    sendLine("MESSAGE INFO MAX_THREAD_NUM %d\n", threads);
    sendLine("MESSAGE INFO MAX_HASH_SIZE %d\n", hashPower);
}

// Reads the points of yxblock / yxblockundo up to DONE and marks them
// (value 1) or frees them (0) for the engine's answers; returns false when
// the input ended inside the list.
bool handleBlock(LineInput& in, uint8_t value) {
    std::string line;
    for (;;) {
        if (!readLine(in, line)) return false;
        if (!line.empty() && (line[0] == 'D' || line[0] == 'd')) return true;
        LineCursor cur{line.c_str()};
        int32_t x = 0;
        int32_t y = 0;
        // A point off every board is no point; one off this board may be on
        // the next, and is kept.
        if (readPair(cur, x, y) && x >= 0 && x < GridStride && y >= 0 && y < GridStride)
            BlockedPoints[x + GridStride * y] = value;
    }
}

// Handles a command of the GUI (its word in upper case, "YX" included);
// returns false when the input ended inside it.
bool handleGuiCommand(const std::string& word, LineCursor& args, LineInput& in) {
    bool inputEnded = false;
    if (word == "YXBOARD") {
        inputEnded = !handleBoard(in, false);
    } else if (word == "YXNBEST") {
        handleNbest(args);
    } else if (isGuiOpeningStep(word)) {
        inputEnded =
            !handleGuiOpeningStep(word, args.p, [&](std::string& l) { return readLine(in, l); });
    } else if (word == "YXSHOWFORBID") {
        handleShowForbid();
    } else if (word == "YXSHOWINFO") {
        handleShowInfo();
    } else if (word == "YXHASHCLEAR") {
        emptyTable();
    } else if (word == "YXBLOCK") {
        inputEnded = !handleBlock(in, 1);
    } else if (word == "YXBLOCKUNDO") {
        inputEnded = !handleBlock(in, 0);
    } else if (word == "YXBLOCKRESET") {
        std::fill(BlockedPoints, BlockedPoints + MaxPoints, 0);
    } else if (word == "YXBALANCEONE" || word == "YXBALANCETWO") {
        // The GUI places the first point of any line that is no known kind;
        // an ERROR is only logged.
        sendLine("ERROR Balance searches are not supported.\n");
    } else if (word == "YXHASHDUMP" || word == "YXHASHLOAD" || word == "YXSETDATABASE" ||
               word == "YXDBTOPOS" || word == "YXDBTOTXT" || word == "YXTXTTODB") {
        // A file name follows on a line of its own; it is no command.
        std::string fileName;
        inputEnded = !readLine(in, fileName);
    } else {
        // yxstop while no search runs, the database's queries and edits
        // (their point lists and DONE are unknown words too) and the rest:
        // nothing to answer.
    }
    return !inputEnded;
}

} // namespace

namespace {

// Whether the engine can see input while it searches, which pondering needs:
// any line must end it at once. The WebAssembly engine's reads under Node.js
// wait, so it does not ponder; a command would otherwise wait behind the
// search. (Windows reads its input on a thread of its own and sees it.)
#if defined(__EMSCRIPTEN__)
constexpr bool SeesInputWhileBusy = false;
#else
constexpr bool SeesInputWhileBusy = true;
#endif

// What the engine ponders between requests: the position after its last
// answer and the reply it expects, while the record stays as it was when the
// answer was written. Owned by the command loop.
struct PonderPlan {
    CellIndex reply; // a point, ReplyUnknown or GameOver
    bool guessed;    // a search for the reply has been done
    GameRecord record;
};
PonderPlan Ponder = {GameOver, false, {}};

// Where the table holds no reply to the answer, the position after the
// answer is searched this deep first, from the opponent's side, and its best
// move is the reply pondered: a few tenths of a second on one thread.
constexpr int32_t ReplySearchDepth = 6;

// Returns whether the record is still the one the plan was made for.
bool recordUnchanged() {
    return Record.boardSize == Ponder.record.boardSize &&
           Record.moveCount == Ponder.record.moveCount &&
           std::equal(Record.moves, Record.moves + Record.moveCount, Ponder.record.moves);
}

// After each command: a move just answered makes a new plan, a command that
// changed the record or stopped the engine drops it, and while there is one
// and no input is waiting, the engine ponders until input comes. A ponder
// that ran to its end is not begun again.
void ponderBetweenCommands(const LineInput& in, const std::string& word) {
    const bool ponders =
        Pondering != 0 && SeesInputWhileBusy && in.stream == nullptr && PonderStop != nullptr;
    if (GameMoveAnswered) {
        GameMoveAnswered = false;
        Ponder.reply = ponders ? expectedReply() : GameOver;
        Ponder.guessed = false;
        Ponder.record = Record;
    } else if (word == "STOP" || word == "YXSTOP" || !recordUnchanged()) {
        Ponder.reply = GameOver;
    }
    if (!ponders || Ponder.reply == GameOver) return;
    if (Record.moveCount + 1 >= Record.boardSize * Record.boardSize || inputWaiting()) return;
    // 1. No reply from the table: search for one.
    CellIndex best = ReplyUnknown;
    if (Ponder.reply == ReplyUnknown) {
        if (Ponder.guessed || !ponderAfter(ReplyUnknown, ReplySearchDepth, best)) return;
        Ponder.guessed = true;
        Ponder.reply = best;
        if (Ponder.reply < 0 || inputWaiting()) return;
    }
    // 2. The position after the reply, as deep as a request may search.
    if (ponderAfter(Ponder.reply, IterationLimit + 1, best)) Ponder.reply = GameOver;
}

int runLoop(LineInput& in) {
    std::string line;
    // The end of input is taken as END: the manager has gone.
    while (readLine(in, line)) {
        // 1. The command word is matched in upper case; its arguments are read
        //    from the line as sent, so INFO keys keep their case.
        LineCursor cur{line.c_str()};
        std::string word = readWord(cur);
        if (word.empty()) {
            ponderBetweenCommands(in, word);
            continue;
        }
        for (char& c : word)
            c = foldLetter(c);

        // 2. Whole-word match; an unknown word is ignored in silence.
        if (word.size() >= 2 && word[0] == 'Y' && word[1] == 'X') {
            GuiSession = true;
            if (!handleGuiCommand(word, cur, in)) return 0;
        } else if (word == "START") {
            handleStart(in, cur);
        } else if (word == "TURN") {
            handleTurn(cur);
        } else if (word == "BEGIN") {
            handleBegin();
        } else if (word == "BOARD") {
            if (!handleBoard(in, true)) return 0;
        } else if (word == "SWAP2BOARD") {
            if (!handleSwap2Board(in)) return 0;
        } else if (word == "END") {
            return 0;
        } else if (word == "RESTART") {
            Record.moveCount = 0;
            prepareTable();
            resetKeysAndTable();
            sendLine("OK\n");
            noteNewGameReady();
        } else if (word == "INFO") {
            handleInfo(cur);
        } else if (word == "ABOUT") {
            handleAbout();
        } else if (word == "TAKEBACK") {
            handleTakeback();
        } else if (word == "RECTSTART") {
            handleRectStart(in, cur);
        }
        ponderBetweenCommands(in, word);
    }
    return 0;
}

} // namespace

int runCommandLoop() {
    // Only the manager's own input can carry a STOP for a running search.
    ManagerStop = takeStopLine;
    PonderStop = inputWaiting;
    LineInput in{nullptr};
    return runLoop(in);
}

int runCommandLoop(std::istream& in) {
    LineInput input{&in};
    return runLoop(input);
}
