// The analysis GUI's "nbest" command through the real binary, replayed as the
// GUI sends it: the rule of the nbest display, the position as a yxboard
// block, then yxnbest N. Per finished iteration the engine clears the marks
// (REFRESH), marks the ranked moves, the best one once, gives its value and
// line, and logs each rank; then it answers the best move as one move line.
// Every other line must begin with a word the GUI does not take for a move.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "EngineProcess.h"

namespace {

constexpr int ReplyTimeoutMs = 30000;
constexpr int BoardSize = 15;

using Point = std::pair<int, int>;

struct Stone {
    int x, y, field; // field 1: the side to move, 2: the other
};

// Returns whether the GUI reads the line as something other than a move.
bool notAMove(const std::string& line) {
    for (const char* word : {"OK", "MESSAGE", "DETAIL", "DEBUG", "ERROR", "UNKNOWN", "FORBID"})
        if (line.compare(0, std::string(word).size(), word) == 0) return true;
    return false;
}

// Reads "x,y" exactly (nothing after it); returns whether it was one.
bool parsePoint(const std::string& text, Point& p) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%d,%d%c", &p.first, &p.second, &tail) == 2;
}

// Reads "x,y x,y ..." into points; returns whether every token was a point.
bool parsePoints(const std::string& text, std::vector<Point>& points) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        Point p;
        if (!parsePoint(text.substr(at, end - at), p)) return false;
        points.push_back(p);
        at = end + 1;
    }
    return !points.empty();
}

bool onBoard(const Point& p) {
    return p.first >= 0 && p.first < BoardSize && p.second >= 0 && p.second < BoardSize;
}

// What the engine wrote for one request: every line before the move line,
// and the move line.
struct Transcript {
    std::vector<std::string> lines;
    std::string move;
};

void startSession(EngineProcess& engine) {
    ASSERT_TRUE(engine.running());
    engine.readLine(ReplyTimeoutMs); // the greeting
    engine.send("START 15 15");
    ASSERT_EQ("OK", engine.readLine(ReplyTimeoutMs));
    // The GUI's custom level: a few seconds a move, so that the searches
    // below end by the depth they decide or by a loaded machine's clock.
    for (const char* line :
         {"INFO max_node -1", "INFO timeout_match 100000000", "INFO time_left 100000000",
          "INFO timeout_turn 3000", "INFO max_depth 225", "INFO time_increment 0", "INFO rule 0"})
        engine.send(line);
}

// Sends the position as a yxboard block and the request; reads up to the
// move line, which must come alone, with nothing after it.
Transcript requestNbest(EngineProcess& engine, const std::vector<Stone>& stones,
                        const std::string& request) {
    engine.send("info nbestsym 1");
    engine.send("start 15 15");
    engine.send("yxboard");
    for (const Stone& s : stones)
        engine.send(std::to_string(s.x) + "," + std::to_string(s.y) + "," +
                    std::to_string(s.field));
    engine.send("done");
    engine.send(request);
    Transcript out;
    for (;;) {
        const std::string line = engine.readLine(ReplyTimeoutMs);
        EXPECT_NE(EngineProcess::TimedOut, line);
        EXPECT_NE(EngineProcess::EndOfOutput, line);
        if (line == EngineProcess::TimedOut || line == EngineProcess::EndOfOutput) return out;
        if (!notAMove(line)) {
            out.move = line;
            break;
        }
        out.lines.push_back(line);
    }
    EXPECT_TRUE(engine.silentFor(300)) << "output after the move line";
    return out;
}

// One iteration as the GUI sees it, from its REFRESH to the next.
struct Shown {
    std::vector<Point> done, lose, best;
    int valCount = 0;
    std::vector<std::vector<Point>> pv;
    std::vector<Point> rankMoves;
    std::vector<int> rankScores;
};

// Checks every line's format and the legality of every point it names, and
// groups the marks by iteration. Returns the point of the last BEST mark.
Point readShown(const Transcript& out, const std::set<Point>& occupied, std::vector<Shown>& shown) {
    Point lastBest{-1, -1};
    for (const std::string& line : out.lines) {
        const std::string realtime = "MESSAGE REALTIME ";
        if (line.compare(0, realtime.size(), realtime) != 0) {
            // A rank as the log shows it: "MESSAGE Rank k: x,y score s depth d line ...".
            int rank = 0, score = 0, depth = 0, consumed = 0;
            char move[16] = {};
            if (std::sscanf(line.c_str(), "MESSAGE Rank %d: %15s score %d depth %d line %n", &rank,
                            move, &score, &depth, &consumed) >= 4 &&
                consumed > 0) {
                EXPECT_FALSE(shown.empty()) << "rank before any REFRESH: " << line;
                if (shown.empty()) continue;
                Point p;
                std::vector<Point> points;
                EXPECT_TRUE(parsePoint(move, p) && onBoard(p) && !occupied.count(p)) << line;
                EXPECT_TRUE(parsePoints(line.substr(consumed), points)) << line;
                EXPECT_EQ(p, points.empty() ? Point{} : points[0]) << line;
                EXPECT_EQ(static_cast<int>(shown.back().rankMoves.size()) + 1, rank) << line;
                shown.back().rankMoves.push_back(p);
                shown.back().rankScores.push_back(score);
            }
            continue;
        }
        const std::string rest = line.substr(realtime.size());
        if (rest == "REFRESH") {
            shown.emplace_back();
            continue;
        }
        const size_t space = rest.find(' ');
        if (space == std::string::npos) {
            ADD_FAILURE() << "no argument: " << line;
            continue;
        }
        const std::string kind = rest.substr(0, space), arg = rest.substr(space + 1);
        if (kind == "VAL") {
            int value = 0;
            char tail = 0;
            EXPECT_EQ(1, std::sscanf(arg.c_str(), "%d%c", &value, &tail)) << line;
            if (!shown.empty()) ++shown.back().valCount;
            continue;
        }
        if (kind == "PV") {
            std::vector<Point> points;
            EXPECT_TRUE(parsePoints(arg, points)) << line;
            std::set<Point> seen(occupied);
            for (const Point& p : points)
                EXPECT_TRUE(onBoard(p) && seen.insert(p).second) << "point taken: " << line;
            if (!shown.empty()) shown.back().pv.push_back(points);
            continue;
        }
        Point p;
        EXPECT_TRUE(parsePoint(arg, p) && onBoard(p) && !occupied.count(p)) << line;
        if (kind == "BEST") {
            lastBest = p;
            // After the last iteration the mark may move once more, to the
            // answer; elsewhere a BEST belongs to an iteration.
            if (!shown.empty() && &line != &out.lines.back()) shown.back().best.push_back(p);
        } else if (kind == "DONE" || kind == "LOSE") {
            EXPECT_FALSE(shown.empty()) << "mark before any REFRESH: " << line;
            if (!shown.empty())
                (kind == "DONE" ? shown.back().done : shown.back().lose).push_back(p);
        } else {
            ADD_FAILURE() << "unexpected mark: " << line;
        }
    }
    return lastBest;
}

struct NbestCase {
    const char* name;
    std::vector<Stone> stones;
    int asked; // N as sent; the engine holds it to 1..10
    int ranks; // ranks an iteration shows at most (one the clock cut shows one)
    bool lost; // the side to move is lost: the last iteration marks losses
};

TEST(GuiNbest, MarksEachIterationAndAnswersTheLastBest) {
    const std::vector<NbestCase> cases = {
        {"opening", {{7, 7, 2}, {7, 8, 1}, {8, 8, 2}}, 3, 3, false},
        {"many ranks held to ten", {{7, 7, 2}, {7, 8, 1}, {8, 8, 2}}, 12, 10, false},
        {"no rank held to one", {{7, 7, 2}, {7, 8, 1}, {8, 8, 2}}, 0, 1, false},
        // An open three of the side to move: its forced win, found before
        // any iteration, is shown as one.
        {"own win",
         {{7, 7, 1}, {1, 1, 2}, {7, 8, 1}, {1, 3, 2}, {7, 9, 1}, {13, 13, 2}},
         3,
         1,
         false},
        // The other side has a four and an open three through (3,7)..(6,7)
        // and (4,8),(5,7),(6,6): every defence loses.
        {"four-three against",
         {{3, 7, 2}, {10, 10, 1}, {4, 7, 2}, {12, 3, 1}, {5, 7, 2}, {1, 12, 1}, {6, 6, 2}},
         3,
         2,
         true},
        // An open four: no move holds, the answer is the heuristic's.
        {"open four against",
         {{3, 7, 2},
          {10, 10, 1},
          {4, 7, 2},
          {12, 3, 1},
          {5, 7, 2},
          {1, 12, 1},
          {6, 7, 2},
          {13, 13, 1}},
         3,
         3,
         true},
    };
    for (const NbestCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine;
        startSession(engine);
        const Transcript out = requestNbest(engine, c.stones, "yxnbest " + std::to_string(c.asked));
        std::set<Point> occupied;
        for (const Stone& s : c.stones)
            occupied.insert({s.x, s.y});
        for (const std::string& line : out.lines)
            EXPECT_TRUE(line == "OK" || line.compare(0, 8, "MESSAGE ") == 0) << line;

        std::vector<Shown> shown;
        const Point lastBest = readShown(out, occupied, shown);
        ASSERT_FALSE(shown.empty()) << "no iteration shown";
        for (const Shown& s : shown) {
            // One best mark, value and line per iteration; the line begins
            // with the best move, which is rank 1; each rank is marked.
            ASSERT_EQ(1u, s.best.size());
            EXPECT_EQ(1, s.valCount);
            ASSERT_EQ(1u, s.pv.size());
            EXPECT_EQ(s.best[0], s.pv[0][0]);
            ASSERT_FALSE(s.rankMoves.empty());
            EXPECT_EQ(s.best[0], s.rankMoves[0]);
            EXPECT_EQ(s.rankMoves, s.done);
            EXPECT_LE(static_cast<int>(s.rankMoves.size()), c.ranks);
            EXPECT_EQ(std::set<Point>(s.done.begin(), s.done.end()).size(), s.done.size());
            // A loss mark is a ranked move whose score is decided lost.
            for (const Point& p : s.lose) {
                size_t k = 0;
                while (k < s.rankMoves.size() && s.rankMoves[k] != p)
                    ++k;
                ASSERT_LT(k, s.rankMoves.size());
                EXPECT_LE(s.rankScores[k], -6500);
            }
            for (size_t k = 0; k < s.rankMoves.size(); ++k)
                if (s.rankScores[k] <= -6500) {
                    EXPECT_EQ(1, std::count(s.lose.begin(), s.lose.end(), s.rankMoves[k]));
                }
        }
        size_t most = 0;
        for (const Shown& s : shown)
            most = std::max(most, s.rankMoves.size());
        EXPECT_EQ(c.ranks, static_cast<int>(most));
        EXPECT_EQ(c.lost, !shown.back().lose.empty());

        Point move;
        ASSERT_TRUE(parsePoint(out.move, move)) << out.move;
        EXPECT_TRUE(onBoard(move) && !occupied.count(move)) << out.move;
        EXPECT_EQ(lastBest, move);
        engine.send("END");
        EXPECT_EQ(0, engine.close());
    }
}

// The marks are the GUI's alone: a manager that never sends a yx command
// sees none, ranked lines asked for or not; in the GUI's session a plain
// move request marks its best move, the last mark being the answer.
TEST(GuiNbest, PlainRequestsMarkOnlyInTheGuisSession) {
    const std::vector<Stone> stones = {{7, 7, 2}, {7, 8, 1}, {8, 8, 2}};
    for (const bool gui : {false, true}) {
        SCOPED_TRACE(gui ? "GUI session" : "manager session");
        EngineProcess engine;
        startSession(engine);
        engine.send("INFO multi_pv 3");
        if (gui) {
            // Any yx command opens the GUI's session; this one asks nothing.
            engine.send("yxboard");
            engine.send("done");
        }
        engine.send("BOARD");
        for (const Stone& s : stones)
            engine.send(std::to_string(s.x) + "," + std::to_string(s.y) + "," +
                        std::to_string(s.field));
        engine.send("DONE");
        const std::string move = engine.readReply(ReplyTimeoutMs);
        Point p;
        ASSERT_TRUE(parsePoint(move, p)) << move;
        const std::string& messages = engine.messages();
        if (!gui) {
            EXPECT_EQ(std::string::npos, messages.find("REALTIME")) << messages;
        } else {
            const std::string best = "MESSAGE REALTIME BEST ";
            const size_t last = messages.rfind(best);
            ASSERT_NE(std::string::npos, last) << messages;
            const size_t end = messages.find('\n', last);
            EXPECT_EQ(move, messages.substr(last + best.size(), end - last - best.size()));
            EXPECT_NE(std::string::npos, messages.find("MESSAGE REALTIME VAL ")) << messages;
            EXPECT_EQ(std::string::npos, messages.find("MESSAGE REALTIME REFRESH")) << messages;
        }
        engine.send("END");
        EXPECT_EQ(0, engine.close());
    }
}

// The player asks for the best moves while the engine still thinks about a
// move of its own at the unlimited level: that search answers at once, as any
// request of the GUI's supersedes it, and the yxstop after the request ends
// the best-moves search, not the one it replaced.
TEST(GuiNbest, RequestDuringASearchSupersedesItAndTakesTheYxstopAfterIt) {
    if (!engineSeesInputWhileBusy())
        GTEST_SKIP() << "this engine cannot look into its input for a yxstop";
    EngineProcess engine;
    startSession(engine);
    if (HasFatalFailure()) return;
    engine.send("INFO timeout_turn 2000000");
    engine.send("yxboard");
    engine.send("done");
    engine.sendRaw("start 15 15\nboard\n7,7,2\n8,8,1\n6,9,2\ndone\n");
    usleep(500 * 1000);
    const auto start = std::chrono::steady_clock::now();
    engine.sendRaw("yxnbest 2\nyxstop\n");
    std::vector<std::string> moves;
    std::string log;
    while (moves.size() < 2) {
        const std::string line = engine.readLine(ReplyTimeoutMs);
        log += line + "\n";
        if (line == EngineProcess::TimedOut || line == EngineProcess::EndOfOutput) break;
        if (!notAMove(line)) moves.push_back(line);
    }
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    ASSERT_EQ(2u, moves.size()) << log;
    for (const std::string& move : moves) {
        Point p;
        EXPECT_TRUE(parsePoint(move, p) && onBoard(p)) << log;
    }
    // The best-moves search marked what it had when it was stopped, and its
    // move is its last BEST.
    const size_t best = log.rfind("MESSAGE REALTIME BEST ");
    if (best != std::string::npos && best > log.find(moves[0] + "\n")) {
        EXPECT_EQ(moves[1], log.substr(best + 22, log.find('\n', best) - best - 22)) << log;
    }
    EXPECT_LT(elapsedMs, 10000) << log;
    engine.send("END");
    EXPECT_EQ(0, engine.close());
}

} // namespace
