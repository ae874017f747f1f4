// Asking the engine outside the game: a hint for one position, and the
// analysis of a whole game, one search per position. Both use the engine the
// game uses, under Game.engineBusy, so that a request that needs the engine
// meanwhile is refused at once; neither holds a lock while the engine thinks.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "AI/SearchLines.h"
#include "BoardGame.h"
#include "Judge.h"

// A position as a game reached it: black and white stones in turn, black
// first, the first `setup` of them a set-up position's stones.
struct Position {
    int size = 15;
    int rule = 0;
    std::vector<Point> moves;
    size_t setup = 0;
};

// One of the lines the engine expects (its MESSAGE pv lines): its rank among
// the best moves (1 the move it plays), the iteration it comes from, its
// score from Black's side and its moves, the side to move's first.
struct SearchLine {
    int rank = 1;
    int depth = 0;
    int score = 0;
    // The winner's stones to its five where the engine counts them: > 0 Black's, < 0 White's.
    int five = 0;
    bool draw = false; // neither side can make five any more: the score is 0
    std::vector<Point> moves;
};

// What a search found, the score from Black's side.
struct Finding {
    bool searched = false; // the engine was asked; a position with a five is judged, not searched
    // The search's stone for the side to move; -1 when it named none: a
    // search cut short before it named one, or a lost position, where the
    // engine plays a point its search did not choose.
    Point best{-1, -1};
    // Whether the search gave a score: one that named no move, and found no
    // loss, gives none, and score is then 0 and means nothing.
    bool scored = true;
    bool draw = false; // neither side can make five any more (score 0)
    int score = 0;     // Black's view; 6500 and more Black wins, -6500 and less White
    int plies = 0;     // plies to the five of a decided score; 0 when not known
    int depth = 0;     // the deepest finished iteration
    int five = 0;      // the winner's stones to its five, as in SearchLine; 0 when not told
    std::vector<SearchLine> lines; // the engine's best moves and their lines, by rank
};

// The most best moves a hint or an analysis asks the engine for: fewer than
// the engine ranks, because each rank after the first costs the engine
// another search of the root within the same time, and more than five marks
// crowd the board and its list. The page's choice of best moves offers 1 to
// this many.
constexpr int ShownRanks = 5;
static_assert(ShownRanks <= MaxRanks, "the board asks for no more ranks than the engine gives");

// Returns the lines of the engine's MESSAGE lines (whole, "MESSAGE pv ...")
// for a search of `colour` on a board of `size` lines: those of its last
// iteration, ranks in order, filled from the iteration before when that one
// was cut short, scores turned to Black's side.
std::vector<SearchLine> searchLines(const std::vector<std::string>& thinking, int colour, int size);

// Returns lines as JSON: [{rank, depth, score, five, draw, moves: [[x, y], ...]}],
// five and draw only where the engine gave them.
nlohmann::json linesJson(const std::vector<SearchLine>& lines);

// Returns whether a score is decided (a forced win of one side).
bool decidedScore(int score);

// Reads the engine's report of a search of the side to move (`colour`),
// whose answer was `answer`, into the finding: its score, depth, lines and
// best stone. A search that found every move lost (the engine then says
// "Er..." and answers a point its search did not choose, or ranks only
// losses) is a loss with the engine's best defences as its lines; one that
// named no move and found no loss has no score.
void readSearch(const std::vector<std::string>& thinking, int colour, int size, Point answer,
                Finding& finding);

// Returns the Finding as JSON: best, score (null when there is none), draw,
// plies, depth, five, lines.
nlohmann::json findingJson(const Finding& finding);

// Returns "" when the moves are a game: distinct points of the board, no
// five before the last move, which may make one when fiveMayEnd, and under
// Renju no Black move after the set-up on a forbidden point; otherwise why
// not. Without fiveMayEnd the board must also have a free point.
std::string positionProblem(const Position& position, bool fiveMayEnd);

// Searches the position for its side to move for ms milliseconds (or until
// stopHint), asking for its `ranks` best moves and their lines.
Outcome hint(const Position& position, int ms, int ranks, Finding& finding, std::string& error);

// Ends a running hint's search at once (the engine's STOP); returns whether
// a hint was searching.
bool stopHint();

// Starts the analysis of every position of the game from its set-up
// position to the last, ms milliseconds each, in its own thread; the
// positions before the set-up's last stone get findings not searched.
Outcome startAnalysis(const Position& game, int ms, int ranks, std::string& error);

// Asks a running analysis to stop after the position it searches.
void stopAnalysis();

// Returns the state of the last analysis: progress, the finding of each
// position done so far, and the mistakes among the moves.
nlohmann::json analysisJson();

// Returns the moves after which the score swung most against the side that
// played them, each with the engine's preferred stone; findings[k] is the
// finding of the position after k moves.
nlohmann::json mistakesJson(const std::vector<Point>& moves, const std::vector<Finding>& findings);

// Stops a running analysis and waits for its thread, at shutdown.
void endAnalysis();

// The SGF comment of a position's finding, and the finding read back from
// one, which may follow the record's own comment on the node as its last
// paragraph; a comment of another kind reads as false.
std::string findingComment(const Finding& finding, int size);
bool findingFromComment(const std::string& comment, int size, Finding& finding);
