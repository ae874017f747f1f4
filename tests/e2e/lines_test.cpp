// The engine's account of its thinking, opt-in: the line it expects after
// every iteration, its best few moves, and a STOP that ends a search. Through
// the bench's positions mode (which searches as the engine does, to a fixed
// depth) and through the engine binary itself.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "Judge.h"

#ifndef QUORVANTA_BENCH_BINARY
#define QUORVANTA_BENCH_BINARY "quorvanta-bench"
#endif
#ifndef QUORVANTA_SOURCE_DIR
#define QUORVANTA_SOURCE_DIR "."
#endif

namespace {

constexpr int ReplyTimeoutMs = 20000;
constexpr int LinesDepth = 5;
const std::string LinesFile = std::string(QUORVANTA_SOURCE_DIR) + "/tests/positions/lines.txt";
const std::string LinesOutput = std::string(QUORVANTA_SOURCE_DIR) + "/tests/positions/lines.out";

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Returns the bench's standard output for the lines file with the extra options.
std::string benchPositions(const std::string& options) {
    const std::string command = std::string("'") + QUORVANTA_BENCH_BINARY + "' --positions '" +
                                LinesFile + "' --depth " + std::to_string(LinesDepth) + " " +
                                options;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return out;
}

// A position of the lines file: the board size, the rule, the stones of the
// side to move (who 1) and of the other side.
struct FilePosition {
    int size = 0, rule = 0;
    std::vector<Point> own, other;
};

std::map<int, FilePosition> readPositions() {
    std::map<int, FilePosition> positions;
    const std::vector<std::string> lines = splitLines(readFile(LinesFile));
    for (size_t k = 0; k < lines.size(); ++k) {
        std::istringstream words(lines[k].substr(0, lines[k].find('#')));
        std::string word;
        if (!(words >> word)) continue;
        if (word.compare(0, 5, "game:") == 0) words >> word;
        FilePosition p;
        int staticValue = 0;
        p.size = std::stoi(word);
        words >> p.rule >> staticValue;
        while (words >> word) {
            Point point{};
            int who = 0;
            std::sscanf(word.c_str(), "%d,%d,%d", &point.x, &point.y, &who);
            (who == 1 ? p.own : p.other).push_back(point);
        }
        positions[static_cast<int>(k) + 1] = p;
    }
    return positions;
}

// One reported line:
// "pv rank=R depth=D score=S [draw=1 ][five=F ]nodes=N [ms=T ]line=x,y x,y ...".
struct Report {
    int rank = 0, depth = 0, score = 0, five = 0;
    bool draw = false;
    long long nodes = -1;
    int ms = -1;
    std::vector<Point> line;
};

// Returns whether text is exactly a report in that form.
bool parseReport(const std::string& text, Report& r) {
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || word != "pv") return false;
    char tail = 0;
    if (!(in >> word) || std::sscanf(word.c_str(), "rank=%d%c", &r.rank, &tail) != 1) return false;
    if (!(in >> word) || std::sscanf(word.c_str(), "depth=%d%c", &r.depth, &tail) != 1)
        return false;
    if (!(in >> word) || std::sscanf(word.c_str(), "score=%d%c", &r.score, &tail) != 1)
        return false;
    if (!(in >> word)) return false;
    if (word == "draw=1") {
        r.draw = true;
        if (!(in >> word)) return false;
    }
    if (std::sscanf(word.c_str(), "five=%d%c", &r.five, &tail) == 1 && !(in >> word)) return false;
    if (std::sscanf(word.c_str(), "nodes=%lld%c", &r.nodes, &tail) != 1 || !(in >> word))
        return false;
    if (std::sscanf(word.c_str(), "ms=%d%c", &r.ms, &tail) == 1 && !(in >> word)) return false;
    if (word.compare(0, 5, "line=") != 0) return false;
    word.erase(0, 5);
    if (word.empty()) return in.eof() || !(in >> word);
    do {
        Point p{};
        if (std::sscanf(word.c_str(), "%d,%d%c", &p.x, &p.y, &tail) != 2) return false;
        r.line.push_back(p);
    } while (in >> word);
    return true;
}

// Replays the line from the position, the side to move first. Returns the
// winner's colour (1 first player, 2 second) when its last stone makes a
// five, 0 when none does; a stone on a taken point or after a five fails.
int replay(const FilePosition& p, const std::vector<Point>& line) {
    JudgeBoard board;
    clearBoard(board, p.size, p.rule);
    const int mover = p.own.size() == p.other.size() ? 1 : 2;
    for (const Point& s : p.own)
        placeStone(board, s.x, s.y, mover);
    for (const Point& s : p.other)
        placeStone(board, s.x, s.y, 3 - mover);
    for (size_t k = 0; k < line.size(); ++k) {
        const int colour = k % 2 == 0 ? mover : 3 - mover;
        EXPECT_TRUE(placeStone(board, line[k].x, line[k].y, colour))
            << "stone " << k + 1 << " at " << pointText(line[k]) << " is not on a free point";
        if (makesWin(board, line[k].x, line[k].y)) {
            EXPECT_EQ(line.size(), k + 1) << "the line goes on after a five";
            return colour;
        }
    }
    return 0;
}

// The bench's output per position (by the line number it starts with).
struct PositionOutput {
    std::vector<std::string> lines;
    std::string move; // "x,y"
};

std::map<int, PositionOutput> outputByPosition(const std::string& out) {
    std::map<int, PositionOutput> result;
    int current = 0;
    for (const std::string& line : splitLines(out)) {
        int number = 0;
        if (std::sscanf(line.c_str(), "line %d", &number) == 1) {
            current = number;
            continue;
        }
        if (line.compare(0, 5, "move ") == 0) result[current].move = line.substr(5);
        result[current].lines.push_back(line);
    }
    return result;
}

bool sameMove(const Point& p, const std::string& text) {
    return pointText(p) == text;
}

// Checks what a search reports on one position: every line legal, a five
// where the line says so and for the winner it names, a decided score
// counted from that five (10000 less the plies before the five's move), no
// score beyond the scale, a draw scored 0 and without a five, the ranks of
// each iteration distinct and ordered by score (two decided alike by the
// search's value), rank 1 the iteration's score
// where it is neither decided nor a draw, and the last rank 1 beginning with
// the answer unless the search named no move ("Er..."), when the heuristic
// chooser answers. Returns the reports seen.
std::vector<Report> checkReports(const FilePosition& p, const std::vector<std::string>& lines,
                                 const std::string& answer, const std::string& prefix) {
    std::vector<Report> all;
    std::vector<Report> iteration;
    int iterationScore = 0;
    bool forcedWin = false;
    bool namedNoMove = false;
    auto endIteration = [&]() {
        std::set<std::string> firstMoves;
        for (size_t k = 0; k < iteration.size(); ++k) {
            EXPECT_EQ(static_cast<int>(k) + 1, iteration[k].rank);
            EXPECT_FALSE(iteration[k].line.empty());
            if (iteration[k].line.empty()) continue;
            EXPECT_TRUE(firstMoves.insert(pointText(iteration[k].line[0])).second)
                << "rank " << k + 1 << " repeats a move";
            // Two wins (or two losses) are ordered by the search's own
            // value, which the choice of the move rests on; the lengths
            // counted from their fives may then come in another order.
            const bool sameDecision =
                k > 0 && ((iteration[k].score >= 6500 && iteration[k - 1].score >= 6500) ||
                          (iteration[k].score <= -6500 && iteration[k - 1].score <= -6500));
            if (k > 0 && !sameDecision) {
                EXPECT_LE(iteration[k].score, iteration[k - 1].score) << "rank " << k + 1;
            }
        }
        if (!iteration.empty() && !forcedWin && !iteration[0].draw &&
            std::abs(iterationScore) < 6500) {
            EXPECT_EQ(iterationScore, iteration[0].score);
        }
        iteration.clear();
    };
    for (const std::string& text : lines) {
        int d = 0, score = 0;
        if (text.compare(0, prefix.size(), prefix) == 0 && text.size() > prefix.size() + 3 &&
            text.compare(prefix.size(), 3, "pv ") == 0) {
            Report r;
            EXPECT_TRUE(parseReport(text.substr(prefix.size()), r)) << text;
            SCOPED_TRACE(text);
            const int winner = replay(p, r.line);
            if (r.five != 0) {
                // The winner's stones of the line, its five included.
                const int mover = p.own.size() == p.other.size() ? 1 : 2;
                const int side = r.five > 0 ? mover : 3 - mover;
                size_t stones = 0;
                for (size_t k = r.five > 0 ? 0 : 1; k < r.line.size(); k += 2)
                    ++stones;
                EXPECT_EQ(side, winner);
                EXPECT_EQ(static_cast<size_t>(r.five > 0 ? r.five : -r.five), stones);
            }
            if (winner != 0) {
                EXPECT_NE(0, r.five) << "a line ending in a five says so";
            }
            EXPECT_LE(std::abs(r.score), 10000) << "beyond the scale";
            if (r.draw) {
                EXPECT_EQ(0, r.score);
                EXPECT_EQ(0, r.five);
            }
            if (r.five > 0 && r.score >= 6500) {
                EXPECT_EQ(10002 - 2 * r.five, r.score) << "the five and the score disagree";
            }
            if (r.five < 0 && r.score <= -6500) {
                EXPECT_EQ(-10001 - 2 * r.five, r.score) << "the five and the score disagree";
            }
            iteration.push_back(r);
            all.push_back(r);
        } else if (std::sscanf(text.c_str(), (prefix + "%d;%d;").c_str(), &d, &score) == 2) {
            endIteration();
            iterationScore = score;
        } else if (text.find("forced win by fours") != std::string::npos ||
                   text == prefix + "Here it is!") {
            forcedWin = true;
        } else if (text == prefix + "Er...") {
            namedNoMove = true;
        }
    }
    endIteration();
    if (!all.empty() && !namedNoMove) {
        // The last rank 1 is the answer's line.
        const Report* last = nullptr;
        for (const Report& r : all)
            if (r.rank == 1) last = &r;
        EXPECT_TRUE(last != nullptr && !last->line.empty() && sameMove(last->line[0], answer))
            << "the answer " << answer << " does not begin the last line";
    }
    if (forcedWin) {
        EXPECT_EQ(1u, all.size());
        if (!all.empty()) {
            EXPECT_EQ(0, all[0].depth);
            EXPECT_GT(all[0].five, 0) << "the whole forced win, down to its five";
            EXPECT_EQ(10002 - 2 * all[0].five, all[0].score);
        }
    }
    return all;
}

} // namespace

// Asking for the lines, or for one best move, changes nothing the engine
// searches or writes otherwise: the iteration lines, nodes and moves recorded
// before the engine could report lines stay as they were, node for node.
TEST(ExpectedLines, ReportsLeaveTheSearchAsItWas) {
    const std::string recorded = readFile(LinesOutput);
    EXPECT_EQ(recorded, benchPositions(""));
    for (const char* options : {"--lines", "--lines --multi-pv 1"}) {
        SCOPED_TRACE(options);
        std::string withoutReports;
        int reports = 0;
        for (const std::string& line : splitLines(benchPositions(options))) {
            if (line.compare(0, 3, "pv ") == 0)
                ++reports;
            else
                withoutReports += line + "\n";
        }
        EXPECT_EQ(recorded, withoutReports);
        EXPECT_GE(reports, 40) << "a line after every iteration";
    }
}

TEST(ExpectedLines, LinesAreLegalAndBeginWithTheAnswer) {
    const std::map<int, FilePosition> positions = readPositions();
    const std::map<int, PositionOutput> plain = outputByPosition(readFile(LinesOutput));
    for (const char* options : {"--lines", "--multi-pv 3", "--multi-pv 10"}) {
        SCOPED_TRACE(options);
        const std::map<int, PositionOutput> outputs = outputByPosition(benchPositions(options));
        ASSERT_EQ(plain.size(), outputs.size());
        int ranked = 0;
        for (const auto& entry : outputs) {
            SCOPED_TRACE("line " + std::to_string(entry.first));
            const FilePosition& p = positions.at(entry.first);
            const std::vector<Report> reports =
                checkReports(p, entry.second.lines, entry.second.move, "");
            for (const Report& r : reports)
                ranked += r.rank > 1;
            // Where one move is clearly best (a forced win, a single
            // defence: the search ends before a second iteration), the best
            // of several is the plain search's move.
            const std::vector<std::string>& before = plain.at(entry.first).lines;
            const bool clear =
                before.size() >= 2 && (before[0] == "forced win by fours" || before[1][0] == 'n');
            if (clear) {
                EXPECT_EQ(plain.at(entry.first).move, entry.second.move);
            }
        }
        if (std::string(options) != "--lines") {
            EXPECT_GE(ranked, 40) << "further ranks were searched";
        }
    }
}

// A decided score is shown down to its five, and the score is counted from
// it, whoever found the win: the threat search, or the search itself, whose
// line the table holds only in part (a node lost to every move stores no
// move, and a later move of the game may find its win in what an earlier
// search judged at its horizon).
TEST(ExpectedLines, DecidedScoresShowTheirFive) {
    const std::map<int, FilePosition> positions = readPositions();
    // The last position of the file: the second move of a game, whose line
    // once stopped after its first move.
    const int laterMove = positions.rbegin()->first;
    for (const char* options : {"--lines", "--multi-pv 3"}) {
        SCOPED_TRACE(options);
        int decided = 0, laterMoveDecided = 0;
        for (const auto& entry : outputByPosition(benchPositions(options))) {
            SCOPED_TRACE("line " + std::to_string(entry.first));
            const std::vector<Report> reports =
                checkReports(positions.at(entry.first), entry.second.lines, entry.second.move, "");
            for (const Report& r : reports) {
                if (r.draw || std::abs(r.score) < 6500) continue;
                SCOPED_TRACE("rank " + std::to_string(r.rank) + " depth " +
                             std::to_string(r.depth));
                ++decided;
                laterMoveDecided += entry.first == laterMove;
                EXPECT_NE(0, r.five) << "a decided score without its five";
                EXPECT_EQ(r.score > 0, r.five > 0) << "the five is the other side's";
                EXPECT_GT(r.line.size(), 1u);
            }
        }
        EXPECT_GE(decided, 10);
        EXPECT_GE(laterMoveDecided, 1) << "the later move's win was reported";
    }
}

// A forced win by fours found before any search is reported whole by the
// engine itself, with its length; the plain engine's messages stay as they were.
TEST(ExpectedLines, EngineReportsAForcedWinWhole) {
    for (const bool asked : {false, true}) {
        EngineProcess engine;
        ASSERT_TRUE(engine.running());
        ASSERT_EQ("MESSAGE Quorvanta 4.1 is ready.", engine.readLine(ReplyTimeoutMs));
        if (asked) engine.send("INFO show_pv 1");
        engine.send("START 15");
        ASSERT_EQ("OK", engine.readLine(ReplyTimeoutMs));
        // An open three on y = 7: a four, its reply, the five.
        for (const char* line :
             {"BOARD", "6,7,1", "7,7,1", "8,7,1", "3,3,2", "11,11,2", "3,11,2", "DONE"})
            engine.send(line);
        const std::string answer = engine.readReply(ReplyTimeoutMs);
        // Each skipped line comes after a "\n".
        const std::vector<std::string> messages = splitLines(engine.messages().substr(1));
        ASSERT_EQ(asked ? 3u : 2u, messages.size()) << engine.messages();
        EXPECT_EQ("MESSAGE Here it is!", messages[1]);
        if (asked) {
            Report r;
            ASSERT_TRUE(parseReport(messages[2].substr(8), r)) << messages[2];
            EXPECT_EQ(1, r.rank);
            EXPECT_EQ(0, r.depth);
            EXPECT_EQ(2, r.five);
            EXPECT_EQ(9998, r.score);
            ASSERT_EQ(3u, r.line.size());
            EXPECT_EQ(answer, pointText(r.line[0]));
            FilePosition p{15, 0, {{6, 7}, {7, 7}, {8, 7}}, {{3, 3}, {11, 11}, {3, 11}}};
            EXPECT_EQ(1, replay(p, r.line));
        }
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(10000));
    }
}

namespace {

// A position whose reports once told what it does not hold.
struct ReportCase {
    const char* name;
    int size, rule, ranks;
    std::vector<std::string> stones; // x,y,who as BOARD takes them, who 1 the engine
    const char* iteration;           // the first iteration line, without its time
    const char* never;               // a point no rank begins with and that is not the answer
    size_t ranked;                   // ranks written, at least
    enum { Lost, Drawn, None } outcome;
};

const ReportCase ReportCases[] = {
    // Renju, Black to move: White's four on x = 6 is blocked only at 6,9,
    // where Black makes an overline, or an open double three.
    {"renju overline block",
     15,
     4,
     3,
     {"3,9,1", "4,9,1", "5,9,1", "7,9,1", "8,9,1", "6,4,1", "6,5,2", "6,6,2", "6,7,2", "6,8,2",
      "12,12,2", "1,1,2"},
     "MESSAGE 1;-10000;(-1,0);",
     "6,9",
     3,
     ReportCase::Lost},
    {"renju double three block",
     15,
     4,
     3,
     {"6,4,1", "4,9,1", "5,9,1", "7,10,1", "8,11,1", "6,5,2", "6,6,2", "6,7,2", "6,8,2", "12,12,2"},
     "MESSAGE 1;-10000;(-1,0);",
     "6,9",
     3,
     ReportCase::Lost},
    // An open four against: every move loses, and the ranks say how.
    {"open four against",
     15,
     0,
     3,
     {"0,0,1", "14,0,1", "0,14,1", "14,14,1", "7,3,2", "7,4,2", "7,5,2", "7,6,2"},
     "MESSAGE 1;-10000;(-1,0);",
     nullptr,
     3,
     ReportCase::Lost},
    // Exactly five on 5 lines, full but for two points: nobody can make five.
    {"dead board",
     5,
     1,
     10,
     {"3,3,1", "1,3,1", "2,4,1", "4,1,1", "2,1,1", "0,3,1", "3,2,1", "0,2,1",
      "0,1,1", "4,0,1", "2,2,1", "2,3,2", "3,4,2", "1,0,2", "4,2,2", "4,3,2",
      "3,1,2", "1,2,2", "4,4,2", "1,4,2", "1,1,2", "3,0,2", "0,0,2"},
     "MESSAGE 1;-10001;(-1,0);",
     nullptr,
     0,
     ReportCase::None},
    // The same with one more point free: each move draws.
    {"drawn ranks",
     5,
     1,
     10,
     {"3,3,1", "1,3,1", "2,4,1", "4,1,1", "2,1,1", "0,3,1", "3,2,1", "0,2,1",
      "0,1,1", "4,0,1", "2,2,1", "2,3,2", "3,4,2", "1,0,2", "4,2,2", "4,3,2",
      "3,1,2", "1,2,2", "4,4,2", "1,4,2", "1,1,2", "3,0,2"},
     "MESSAGE 1;-10001;(-1,0);",
     nullptr,
     2,
     ReportCase::Drawn},
};

} // namespace

// Through the engine: a forbidden point is never ranked nor answered, a lost
// position says so with every rank and its length, a draw is reported as one,
// and a search that named no move is answered by the heuristic chooser.
TEST(ExpectedLines, ReportsTellWhatThePositionHolds) {
    for (const ReportCase& c : ReportCases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine;
        ASSERT_TRUE(engine.running());
        ASSERT_EQ("MESSAGE Quorvanta 4.1 is ready.", engine.readLine(ReplyTimeoutMs));
        engine.send("INFO rule " + std::to_string(c.rule));
        engine.send("INFO multi_pv " + std::to_string(c.ranks));
        engine.send("START " + std::to_string(c.size));
        ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
        engine.send("BOARD");
        FilePosition p{c.size, c.rule == 4 ? 2 : c.rule, {}, {}};
        for (const std::string& stone : c.stones) {
            engine.send(stone);
            Point point{};
            int who = 0;
            std::sscanf(stone.c_str(), "%d,%d,%d", &point.x, &point.y, &who);
            (who == 1 ? p.own : p.other).push_back(point);
        }
        engine.send("DONE");
        const std::string answer = engine.readReply(ReplyTimeoutMs);
        int x = -1, y = -1;
        EXPECT_EQ(2, std::sscanf(answer.c_str(), "%d,%d", &x, &y)) << answer;
        const std::vector<std::string> messages = splitLines(engine.messages().substr(1));
        std::vector<std::string> reports;
        for (const std::string& m : messages)
            reports.push_back(m.substr(8));
        ASSERT_GE(messages.size(), 2u) << engine.messages();
        EXPECT_EQ(0u, messages[1].find(c.iteration)) << messages[1];
        EXPECT_EQ("MESSAGE Er...", messages.back());
        const std::vector<Report> all = checkReports(p, reports, answer, "");
        EXPECT_GE(all.size(), c.ranked) << engine.messages();
        if (c.outcome == ReportCase::None) {
            EXPECT_TRUE(all.empty()) << "a search that named no move ranks none";
        }
        if (c.never != nullptr) {
            EXPECT_NE(c.never, answer) << "a forbidden point answered";
        }
        for (const Report& r : all) {
            SCOPED_TRACE(pointText(r.line.at(0)));
            if (c.never != nullptr) {
                EXPECT_NE(c.never, pointText(r.line[0])) << "a forbidden point ranked";
            }
            if (c.outcome == ReportCase::Lost) {
                EXPECT_LE(r.score, -6500);
                EXPECT_LT(r.five, 0) << "a loss with its length";
            }
            if (c.outcome == ReportCase::Drawn) {
                EXPECT_TRUE(r.draw);
            }
        }
        engine.send("END");
        EXPECT_EQ(0, engine.waitExit(10000));
    }
}

namespace {

// An engine with a new game on 15 lines and the given settings.
void startEngine(EngineProcess& engine, const std::vector<std::string>& settings) {
    ASSERT_TRUE(engine.running());
    ASSERT_EQ("MESSAGE Quorvanta 4.1 is ready.", engine.readLine(ReplyTimeoutMs));
    for (const std::string& line : settings)
        engine.send(line);
    engine.send("START 15");
    ASSERT_EQ("OK", engine.readReply(ReplyTimeoutMs));
}

// A quiet middle game with the engine to move: nothing ends its search early.
const std::vector<std::string> QuietBoard = {"BOARD", "7,7,2", "8,8,1", "6,8,2",
                                             "9,9,1", "5,9,2", "DONE"};
const FilePosition QuietPosition = {15, 0, {{8, 8}, {9, 9}}, {{7, 7}, {6, 8}, {5, 9}}};

bool isIterationLine(const std::string& line, int& row, int& column) {
    int d = 0, score = 0, ms = 0;
    char tail = 0;
    return std::sscanf(line.c_str(), "MESSAGE %d;%d;(%d,%d);%d%c", &d, &score, &row, &column, &ms,
                       &tail) == 5;
}

// The WebAssembly engine under Node.js cannot see a STOP: it reads its input
// only by reads that wait. (The Windows engine reads its input on a thread of
// its own, which sees the STOP under Wine too, where PeekNamedPipe does not
// answer for the Unix pipe it is handed.)
class StopRequest : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (!engineSeesInputWhileBusy())
            GTEST_SKIP() << "this engine cannot look into its input for a STOP";
    }
};

} // namespace

// Through the engine: the reports of several best moves under the clock,
// then a STOP that ends the search; the answer comes at once, is the move of
// the last iteration line, and begins the last line reported.
TEST_P(StopRequest, EndsALongSearchWithItsBestMove) {
    EngineProcess engine;
    startEngine(engine, {"INFO thread_num " + std::to_string(GetParam()), "INFO multi_pv 3"});
    for (const std::string& line : QuietBoard)
        engine.send(line);
    std::vector<std::string> messages;
    int row = -1, column = -1, iterations = 0;
    // Three iterations give a searched move; the budget is half an hour.
    while (iterations < 3) {
        messages.push_back(engine.readLine(ReplyTimeoutMs));
        ASSERT_EQ(0u, messages.back().find("MESSAGE")) << messages.back();
        iterations += isIterationLine(messages.back(), row, column) ? 1 : 0;
    }
    const auto sent = std::chrono::steady_clock::now();
    engine.send("STOP");
    std::string line;
    for (;;) {
        line = engine.readLine(ReplyTimeoutMs);
        if (line.compare(0, 8, "MESSAGE ") != 0) break;
        messages.push_back(line);
        isIterationLine(line, row, column);
    }
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - sent)
                             .count();
    EXPECT_LT(ms, 50) << "the answer came " << ms << " ms after STOP";
    EXPECT_EQ(std::to_string(row) + "," + std::to_string(column), line)
        << "the last iteration's move (the whole board is the window)";
    std::vector<std::string> reports;
    for (const std::string& m : messages)
        reports.push_back(m.substr(8));
    checkReports(QuietPosition, reports, line, "");
    // The engine goes on as before: the next request is answered.
    engine.send("INFO timeout_turn 300");
    engine.send("TURN 4,10");
    EXPECT_NE(std::string(EngineProcess::TimedOut), engine.readReply(ReplyTimeoutMs));
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(10000));
}

// Lines that come while the engine searches wait for its answer and are then
// carried out in order, a STOP among them taken out; a STOP with no search
// running does nothing and gets no reply.
TEST_P(StopRequest, OtherLinesWaitForTheAnswerAndIdleStopIsIgnored) {
    EngineProcess engine;
    startEngine(engine, {"INFO thread_num " + std::to_string(GetParam())});
    engine.send("STOP");
    EXPECT_TRUE(engine.silentFor(300)) << "STOP while idle gets no reply";
    for (const std::string& line : QuietBoard)
        engine.send(line);
    // The search has begun once its first line is out (a note on the thread
    // count may come before it).
    for (std::string line; line.compare(0, 22, "MESSAGE Expected time=") != 0;) {
        line = engine.readLine(ReplyTimeoutMs);
        ASSERT_EQ(0u, line.find("MESSAGE ")) << line;
    }
    // During the search: a setting, two commands with replies, the STOP,
    // and a request that must be searched under the new setting.
    engine.send("INFO timeout_turn 300");
    engine.send("ABOUT");
    engine.send("TAKEBACK");
    engine.send("STOP");
    engine.send("TURN 4,10");
    const std::string first = engine.readReply(ReplyTimeoutMs);
    int x = -1, y = -1;
    EXPECT_EQ(2, std::sscanf(first.c_str(), "%d,%d", &x, &y)) << first;
    EXPECT_EQ(0u, engine.readReply(ReplyTimeoutMs).find("name=\"Quorvanta\""));
    EXPECT_EQ("OK", engine.readReply(ReplyTimeoutMs));
    // TAKEBACK took the engine's answer back, so 4,10 is the opponent's
    // stone on the quiet board, and the timeout of 300 ms holds the search.
    const auto sent = std::chrono::steady_clock::now();
    const std::string second = engine.readReply(ReplyTimeoutMs);
    EXPECT_EQ(2, std::sscanf(second.c_str(), "%d,%d", &x, &y)) << second;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - sent)
                  .count(),
              2000);
    engine.send("STOP");
    EXPECT_TRUE(engine.silentFor(300)) << "a STOP after the answer is idle";
    engine.send("END");
    EXPECT_EQ(0, engine.waitExit(10000));
}

INSTANTIATE_TEST_SUITE_P(Threads, StopRequest, testing::Values(1, 2, 4));
