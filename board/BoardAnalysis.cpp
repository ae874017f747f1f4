#include "BoardAnalysis.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "AI/ScoreScale.h"

namespace {

// How far the score of a move must swing against the side that played it,
// on the scale of swing(), to mark the move a mistake.
constexpr double MistakeSwing = 0.5;

struct AnalysisState {
    int id = 0; // counts the analyses, so that the page tells a new one from the last
    bool running = false;
    Position game;
    int ms = 0;
    int positions = 0; // the positions to search: the empty board to the last
    std::vector<Finding> findings;
    std::string problem;
    bool stopped = false;
};

std::mutex AnalysisLock;
AnalysisState Analysis;
std::atomic<bool> StopRequested{false};
std::thread AnalysisThread;

// Returns the colour to move after `count` stones.
int colourToMove(size_t count) {
    return count % 2 == 0 ? 1 : 2;
}

// What keeps the engine busy while a hint searches, which stopHint looks for.
const char* const HintBusy = "searching a hint";

// Asks the engine for the position's best stone and its `ranks` best moves
// with their lines, which it reports only when asked (INFO show_pv and
// multi_pv, put back after the search); the caller has set Game.engineBusy
// and holds no lock.
bool searchPosition(const Position& position, int ms, int threads, int ranks, Finding& finding,
                    std::string& problem) {
    const int colour = colourToMove(position.moves.size());
    std::string line;
    std::vector<std::string> thinking;
    if (!prepareEngine(position.size, position.rule, ms, threads, problem) ||
        !sendToEngine("INFO show_pv 1\nINFO multi_pv " + std::to_string(ranks) + "\n", problem) ||
        !searchInEngine(boardCommand(position.moves), ms, colour, line, thinking, problem) ||
        !sendToEngine("INFO show_pv 0\nINFO multi_pv 1\n", problem))
        return false;
    Point best{-1, -1};
    char tail = 0;
    if (std::sscanf(line.c_str(), "%d,%d%c", &best.x, &best.y, &tail) != 2 || best.x < 0 ||
        best.y < 0 || best.x >= position.size || best.y >= position.size) {
        problem = "The engine answered \"" + line + "\" to the position.";
        return false;
    }
    readSearch(thinking, colour, position.size, best, finding);
    return true;
}

// Judges a position without the engine when it is over: the last stone made
// five, or no point is free. Returns false when the engine must search it.
bool judgedPosition(const Position& position, Finding& finding) {
    JudgeBoard board;
    clearBoard(board, position.size, position.rule);
    for (size_t k = 0; k < position.moves.size(); ++k)
        placeStone(board, position.moves[k].x, position.moves[k].y, colourToMove(k));
    if (!position.moves.empty()) {
        const Point last = position.moves.back();
        if (makesWin(board, last.x, last.y)) {
            finding.score = colourToMove(position.moves.size() - 1) == 1 ? WinScore : -WinScore;
            return true;
        }
    }
    if (board.stones == position.size * position.size) {
        finding.score = 0;
        finding.draw = true;
        return true;
    }
    return false;
}

// Returns the plies to the five a decided score tells; 0 when it does not
// (6500 is a win by fours found before the search, 10000 a five on the board
// or one the search does not count).
int pliesToFive(int score) {
    const int s = std::abs(score);
    return s > DecidedScore && s < WinScore ? WinScore - s : 0;
}

// Squeezes a score into -1..1, a decided score at the ends, so that the
// swings of quiet positions and of decided ones compare.
double swing(int score) {
    if (decidedScore(score)) return score > 0 ? 1.0 : -1.0;
    return score / (std::abs(score) + 60.0);
}

// Runs the analysis in its own thread, which owns the engine until it clears
// Game.engineBusy.
void analyse(Position game, int ms, int threads, int ranks) {
    std::string problem;
    bool stopped = false;
    int positions = 0;
    {
        std::lock_guard<std::mutex> lock(AnalysisLock);
        positions = Analysis.positions;
    }
    for (int k = 0; k < positions; ++k) {
        if (StopRequested.load()) {
            stopped = true;
            break;
        }
        Position position{game.size, game.rule,
                          std::vector<Point>(game.moves.begin(), game.moves.begin() + k),
                          std::min(game.setup, static_cast<size_t>(k))};
        Finding finding;
        // The positions inside the set-up were never played: nothing to search.
        const bool inSetup = static_cast<size_t>(k) < game.setup;
        if (!inSetup && !judgedPosition(position, finding) &&
            !searchPosition(position, ms, threads, ranks, finding, problem))
            break;
        std::lock_guard<std::mutex> lock(AnalysisLock);
        Analysis.findings.push_back(finding);
    }
    {
        std::lock_guard<std::mutex> lock(AnalysisLock);
        Analysis.running = false;
        Analysis.problem = problem;
        Analysis.stopped = stopped;
    }
    std::lock_guard<std::mutex> lock(BoardLock);
    Game.engineKnows = -1;
    Game.busyWith.clear();
    Game.engineBusy = false;
}

// Claims the engine for a request outside the game, which searches with the
// game's threads; false when another request has the engine.
bool claimEngine(const char* what, int& threads, std::string& error) {
    std::lock_guard<std::mutex> lock(BoardLock);
    if (Game.engineBusy) {
        error = busyMessage();
        return false;
    }
    threads = Game.threads;
    Game.engineBusy = true;
    Game.busyWith = what;
    SearchStopRequested.store(false);
    return true;
}

} // namespace

bool decidedScore(int score) {
    return score >= DecidedScore || score <= -DecidedScore;
}

void readSearch(const std::vector<std::string>& thinking, int colour, int size, Point answer,
                Finding& finding) {
    // 1. The iterations: the score of the last one that named a move or
    // found every move lost (-10000 and no move), its depth, a win by fours
    // found before the search, and "Er...", the search's own answer missing.
    int score = 0;
    bool named = false;
    bool noMove = false;
    for (const std::string& full : thinking) {
        const std::string line = full.size() > 8 ? full.substr(8) : "";
        int d = 0;
        int s = 0;
        int x = 0;
        int y = 0;
        int ms = 0;
        if (std::sscanf(line.c_str(), "%d;%d;(%d,%d);%d", &d, &s, &x, &y, &ms) == 5) {
            finding.depth = d;
            if (x >= 0 || s <= -DecidedScore) {
                score = s;
                named = true;
            }
        } else if (line.rfind("Here it is!", 0) == 0) {
            score = DecidedScore;
            named = true;
        } else if (line.rfind("Er", 0) == 0) {
            noMove = true;
        }
    }
    // 2. The ranked lines of the last iteration; a loss is a loss only when
    // every rank is one (the first is the best).
    finding.searched = true;
    finding.lines = searchLines(thinking, colour, size);
    // A depth cut short by a stop writes its iteration line but no ranked
    // lines: the depth searched is the lines' the player sees.
    if (!finding.lines.empty() && finding.lines.front().depth > 0)
        finding.depth = std::min(finding.depth, finding.lines.front().depth);
    const int sign = colour == 1 ? 1 : -1;
    const bool ranksLost =
        !finding.lines.empty() &&
        std::all_of(finding.lines.begin(), finding.lines.end(),
                    [sign](const SearchLine& l) { return sign * l.score <= -DecidedScore; });
    const bool lost = ranksLost || (noMove && named && score <= -DecidedScore);
    // 3. The verdict. The answer after "Er..." is not the search's: it is
    // no hint, and a lost position is shown by the engine's defences.
    finding.best = noMove ? Point{-1, -1} : answer;
    if (lost) {
        finding.scored = true;
        finding.score =
            finding.lines.empty() ? sign * std::max(score, -WinScore) : finding.lines.front().score;
        finding.five = finding.lines.empty() ? 0 : finding.lines.front().five;
        return;
    }
    if (noMove || !named) {
        finding.scored = false;
        finding.score = 0;
        return;
    }
    finding.scored = true;
    finding.score = sign * score;
    // The engine counts a win's stones in its line; its score alone does not
    // tell a win by fours found before the search from a longer one.
    const SearchLine* first = finding.lines.empty() ? nullptr : &finding.lines.front();
    if (first != nullptr && first->moves.front().x == answer.x &&
        first->moves.front().y == answer.y) {
        finding.five = first->five;
        if (first->draw) {
            finding.draw = true;
            finding.score = 0;
        }
    }
}

nlohmann::json findingJson(const Finding& finding) {
    nlohmann::json json = {
        {"searched", finding.searched},
        {"score", finding.scored ? nlohmann::json(finding.score) : nlohmann::json(nullptr)},
        {"depth", finding.depth},
        {"decided", finding.scored && decidedScore(finding.score)}};
    if (finding.draw) json["draw"] = true;
    // 6500 itself is a win by fours whose length the engine does not tell.
    json["plies"] = finding.scored ? pliesToFive(finding.score) : 0;
    json["best"] = finding.best.x < 0 ? nlohmann::json(nullptr)
                                      : nlohmann::json::array({finding.best.x, finding.best.y});
    if (finding.five != 0) json["five"] = finding.five;
    if (!finding.lines.empty()) json["lines"] = linesJson(finding.lines);
    return json;
}

std::string positionProblem(const Position& position, bool fiveMayEnd) {
    JudgeBoard board;
    clearBoard(board, position.size, position.rule);
    for (size_t k = 0; k < position.moves.size(); ++k) {
        const Point p = position.moves[k];
        const std::string move = "Move " + std::to_string(k + 1) + " ";
        // Black's moves after the set-up are judged as the live game judges
        // them; the set-up's stones were placed, not played.
        if (position.rule == 2 && k >= position.setup && colourToMove(k) == 1) {
            std::lock_guard<std::mutex> lock(BoardLock);
            const std::string forbidden = forbiddenMoveProblem(board, p);
            if (!forbidden.empty()) return "Move " + std::to_string(k + 1) + ": " + forbidden;
        }
        if (!placeStone(board, p.x, p.y, colourToMove(k)))
            return move + "is not on a free point of the board.";
        if (makesWin(board, p.x, p.y) && !(fiveMayEnd && k + 1 == position.moves.size()))
            return move + "(" + pointName(p, position.size) +
                   ") makes five: the game is over there.";
    }
    if (!fiveMayEnd && board.stones == position.size * position.size) return "The board is full.";
    return "";
}

Outcome hint(const Position& position, int ms, int ranks, Finding& finding, std::string& error) {
    error = positionProblem(position, false);
    if (!error.empty()) return Outcome::Refused;
    int threads = 1;
    if (!claimEngine(HintBusy, threads, error)) return Outcome::Busy;
    std::string problem;
    const bool found = searchPosition(position, ms, threads, ranks, finding, problem);
    std::lock_guard<std::mutex> lock(BoardLock);
    SearchStopRequested.store(false);
    Game.engineKnows = -1;
    Game.busyWith.clear();
    Game.engineBusy = false;
    if (found) return Outcome::Done;
    error = problem;
    return Outcome::Failed;
}

bool stopHint() {
    std::lock_guard<std::mutex> lock(BoardLock);
    if (!Game.engineBusy || Game.busyWith != HintBusy) return false;
    SearchStopRequested.store(true);
    return true;
}

std::vector<SearchLine> searchLines(const std::vector<std::string>& thinking, int colour,
                                    int size) {
    // Each finished iteration writes its ranks in order, from rank 1; a new
    // rank 1 begins the next iteration.
    std::vector<std::vector<SearchLine>> iterations;
    for (const std::string& text : thinking) {
        // MESSAGE pv rank=R depth=D score=S [five=F] nodes=N ms=M line=x,y x,y ...
        if (text.compare(0, 11, "MESSAGE pv ") != 0) continue;
        SearchLine line;
        bool ranked = false;
        bool scored = false;
        bool moves = false;
        size_t at = 11;
        while (at < text.size()) {
            size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(at, end - at);
            at = end + 1;
            int x = 0;
            int y = 0;
            char tail = 0;
            if (moves) {
                if (std::sscanf(word.c_str(), "%d,%d%c", &x, &y, &tail) != 2 || x < 0 || y < 0 ||
                    x >= size || y >= size || line.moves.size() >= static_cast<size_t>(size * size))
                    break;
                line.moves.push_back({x, y});
            } else if (word.rfind("rank=", 0) == 0) {
                line.rank = std::atoi(word.c_str() + 5);
                ranked = line.rank >= 1 && line.rank <= 10;
            } else if (word.rfind("depth=", 0) == 0) {
                line.depth = std::atoi(word.c_str() + 6);
            } else if (word.rfind("score=", 0) == 0) {
                // A score beyond a five's is no score the board can show.
                const long score = std::strtol(word.c_str() + 6, nullptr, 10);
                if (score < -WinScore || score > WinScore) break;
                line.score = static_cast<int>(colour == 1 ? score : -score);
                scored = true;
            } else if (word == "draw=1") {
                line.draw = true;
            } else if (word.rfind("five=", 0) == 0) {
                const int five =
                    std::max(-WinScore, std::min(WinScore, std::atoi(word.c_str() + 5)));
                line.five = colour == 1 ? five : -five;
            } else if (word.rfind("line=", 0) == 0) {
                moves = true;
                at -= word.size() - 4; // read the first move after "line="
            }
        }
        if (!ranked || !scored || line.moves.empty()) continue;
        if (line.draw) line.score = 0;
        if (iterations.empty() || line.rank <= iterations.back().back().rank)
            iterations.emplace_back();
        iterations.back().push_back(line);
    }
    if (iterations.empty()) return {};
    std::vector<SearchLine> lines = iterations.back();
    // A search stopped or out of time writes only the rank 1 of the iteration
    // it cut, and a live search shows an iteration as its ranks come in: the
    // other best moves are then the last full iteration's, less the moves
    // already ranked (the new rank 1 is often the old rank 2). A decided
    // score leaves one move that matters, and fewer ranks by design.
    if (iterations.size() >= 2 && !decidedScore(lines.front().score)) {
        const std::vector<SearchLine>& before = iterations[iterations.size() - 2];
        for (const SearchLine& old : before) {
            if (lines.size() >= before.size()) break;
            const Point first = old.moves.front();
            if (std::none_of(lines.begin(), lines.end(), [first](const SearchLine& l) {
                    return l.moves.front().x == first.x && l.moves.front().y == first.y;
                }))
                lines.push_back(old);
        }
    }
    for (size_t k = 0; k < lines.size(); ++k)
        lines[k].rank = static_cast<int>(k) + 1;
    return lines;
}

nlohmann::json linesJson(const std::vector<SearchLine>& lines) {
    nlohmann::json list = nlohmann::json::array();
    for (const SearchLine& line : lines) {
        nlohmann::json moves = nlohmann::json::array();
        for (const Point& p : line.moves)
            moves.push_back({p.x, p.y});
        nlohmann::json item = {
            {"rank", line.rank}, {"depth", line.depth}, {"score", line.score}, {"moves", moves}};
        if (line.five != 0) item["five"] = line.five;
        if (line.draw) item["draw"] = true;
        list.push_back(item);
    }
    return list;
}

Outcome startAnalysis(const Position& game, int ms, int ranks, std::string& error) {
    error = positionProblem(game, true);
    if (!error.empty()) return Outcome::Refused;
    if (game.moves.empty()) {
        error = "There are no moves to analyse.";
        return Outcome::Refused;
    }
    int threads = 1;
    if (!claimEngine("analysing a game: stop the analysis or wait for its end", threads, error))
        return Outcome::Busy;
    // The last analysis has cleared engineBusy: its thread is ending.
    if (AnalysisThread.joinable()) AnalysisThread.join();
    StopRequested.store(false);
    {
        std::lock_guard<std::mutex> lock(AnalysisLock);
        const int id = Analysis.id + 1;
        Analysis = AnalysisState{};
        Analysis.id = id;
        Analysis.running = true;
        Analysis.game = game;
        Analysis.ms = ms;
        Analysis.positions = static_cast<int>(game.moves.size()) + 1;
    }
    AnalysisThread = std::thread(analyse, game, ms, threads, ranks);
    return Outcome::Done;
}

void stopAnalysis() {
    StopRequested.store(true);
}

nlohmann::json analysisJson() {
    std::lock_guard<std::mutex> lock(AnalysisLock);
    const AnalysisState& a = Analysis;
    nlohmann::json json = {{"id", a.id},
                           {"running", a.running},
                           {"stopping", a.running && StopRequested.load()},
                           {"stopped", a.stopped},
                           {"problem", a.problem},
                           {"ms", a.ms},
                           {"size", a.game.size},
                           {"rule", a.game.rule},
                           {"positions", a.positions},
                           {"done", a.findings.size()}};
    nlohmann::json moves = nlohmann::json::array();
    for (const Point& p : a.game.moves)
        moves.push_back({p.x, p.y});
    json["moves"] = moves;
    nlohmann::json findings = nlohmann::json::array();
    for (const Finding& finding : a.findings)
        findings.push_back(findingJson(finding));
    json["findings"] = findings;
    json["mistakes"] = mistakesJson(a.game.moves, a.findings);
    return json;
}

nlohmann::json mistakesJson(const std::vector<Point>& moves, const std::vector<Finding>& findings) {
    // Move k (from 1) leads from position k - 1 to position k; its player
    // lost what the score swung against them, unless it was the engine's own
    // choice, whose swing is the engine's horizon, not a fault of the move.
    nlohmann::json mistakes = nlohmann::json::array();
    for (size_t k = 1; k < findings.size() && k <= moves.size(); ++k) {
        const Finding& before = findings[k - 1];
        const Finding& after = findings[k];
        const Point played = moves[k - 1];
        if (before.best.x < 0 || (before.best.x == played.x && before.best.y == played.y) ||
            !before.scored || !after.scored)
            continue;
        const double sign = colourToMove(k - 1) == 1 ? 1.0 : -1.0;
        const double loss = sign * (swing(before.score) - swing(after.score));
        if (loss >= MistakeSwing)
            mistakes.push_back({{"move", k},
                                {"loss", std::round(loss * 100) / 100},
                                {"best", {before.best.x, before.best.y}}});
    }
    return mistakes;
}

void endAnalysis() {
    stopAnalysis();
    if (AnalysisThread.joinable()) AnalysisThread.join();
}

std::string findingComment(const Finding& finding, int size) {
    // A search without a score and a drawn position say so in place of a score.
    std::string text = "Quorvanta: ";
    const int plies = pliesToFive(finding.score);
    const char* side = finding.score > 0 ? "Black" : "White";
    if (!finding.scored) {
        text += "no score";
    } else if (finding.draw) {
        text += "Draw";
    } else {
        char score[32];
        std::snprintf(score, sizeof score, "Black %+d", finding.score);
        text += score;
        if (!finding.searched && decidedScore(finding.score))
            text += std::string(" (") + side + " has five)";
        else if (finding.five != 0)
            text += std::string(" (") + (finding.five > 0 ? "Black" : "White") + " wins in " +
                    std::to_string(std::abs(finding.five)) + ")";
        else if (plies > 0)
            text += std::string(" (") + side + " wins in " + std::to_string((plies + 1) / 2) + ")";
        else if (decidedScore(finding.score))
            text += std::string(" (") + side + " wins)";
    }
    if (finding.best.x >= 0 && finding.best.x < size && finding.best.y < size)
        text += ", best next " + pointName(finding.best, size);
    if (finding.depth > 0) text += ", depth " + std::to_string(finding.depth);
    return text;
}

bool findingFromComment(const std::string& text, int size, Finding& finding) {
    // The finding is the comment's last paragraph: a record's own comment
    // on the node comes before it.
    const size_t cut = text.rfind("\n\n");
    const std::string comment = cut == std::string::npos ? text : text.substr(cut + 2);
    // Comments of this kind are short; anything long is someone else's text.
    if (comment.size() > 200) return false;
    size_t at = 0;
    auto literal = [&](const char* text) {
        const size_t n = std::strlen(text);
        if (comment.compare(at, n, text) != 0) return false;
        at += n;
        return true;
    };
    auto number = [&](size_t most, int& value) {
        const size_t start = at;
        while (at < comment.size() && at - start < most &&
               std::isdigit(static_cast<unsigned char>(comment[at])))
            ++at;
        if (at == start) return false;
        value = std::atoi(comment.c_str() + start);
        return true;
    };
    Finding read;
    if (!literal("Quorvanta: ")) return false;
    bool judged = false;
    if (literal("no score")) {
        read.scored = false;
    } else if (literal("Draw")) {
        read.draw = true;
    } else {
        if (!literal("Black ") || at >= comment.size()) return false;
        const bool negative = comment[at] == '-';
        if (comment[at] == '+' || comment[at] == '-') ++at;
        if (!number(5, read.score) || read.score > WinScore) return false;
        if (negative) read.score = -read.score;
    }
    if (read.scored && !read.draw && literal(" (")) {
        const size_t close = comment.find(')', at);
        if (close == std::string::npos) return false;
        // A five on the board was judged, not searched.
        judged = comment.compare(at, close - at, "Black has five") == 0 ||
                 comment.compare(at, close - at, "White has five") == 0;
        // The engine's count of the winner's stones, which the score alone
        // does not give for a win by fours.
        int stones = 0;
        for (const char* side : {"Black", "White"}) {
            const std::string winsIn = std::string(side) + " wins in ";
            if (comment.compare(at, winsIn.size(), winsIn) != 0) continue;
            at += winsIn.size();
            if (!number(3, stones) || at != close) return false;
            read.five = side[0] == 'B' ? stones : -stones;
        }
        at = close + 1;
    }
    if (literal(", best next ")) {
        // As players read a board, rows from the bottom ("h8"); records
        // written before the board counted so have a capital letter and
        // rows from the top ("H8").
        if (at >= comment.size()) return false;
        const char column = comment[at++];
        const bool fromTop = column >= 'A' && column <= 'Z';
        if (!fromTop && (column < 'a' || column > 'z')) return false;
        read.best.x = column - (fromTop ? 'A' : 'a');
        int row = 0;
        if (!number(2, row)) return false;
        read.best.y = fromTop ? row - 1 : size - row;
        if (read.best.x >= size || read.best.y < 0 || read.best.y >= size) return false;
    }
    if (literal(", depth ") && !number(3, read.depth)) return false;
    if (at != comment.size()) return false;
    read.searched = !judged;
    finding = read;
    return true;
}
