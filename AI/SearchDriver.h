// Deciding a searched move: threat searches, defensive filter, iterative
// deepening under the timer, progress messages and the heuristic fallback.
#pragma once
#include <atomic>
#include <cstdint>

#include "AI/SearchLines.h"
#include "protocol/GameRecord.h"

constexpr int32_t IterationLimit = 14;

// How one decision is bounded. The engine runs it under the clock; the bench
// replaces the clock by a depth limit and keeps quiet.
struct DriverOptions {
    bool timed;         // false: SoftStop is never raised and no timer runs
    int32_t maxDepth;   // last iteration depth when not timed (1..15)
    bool writeMessages; // write the MESSAGE lines
    int32_t ranks = 1;  // root moves ranked per iteration, 1..MaxRanks; 1 is the plain search
    bool lines = false; // report the expected lines (always with more than one rank)
    // With writeMessages, write the reported lines too (not so for the ranks
    // a decision takes for its own use).
    bool writeLines = true;
    // Pondering: the clock never bounds the search (only PonderStop and
    // maxDepth end it).
    bool ponder = false;
};

// Returns the chosen WindowIndex for the grid (engine to move), under the timer.
int32_t searchDriver(BoardGrid& grid);

// Asked by the timer at every tick of a searched move (searchStarts set at
// the first): returns whether the manager has asked for the search to end
// now. The command loop on standard input puts its reader's STOP test here;
// nullptr, where nobody can stop a search (in-process drivers, the bench).
// Set before the first search, never during one.
extern bool (*ManagerStop)(bool searchStarts);

// Asked by the timer at every tick of a ponder search: returns whether the
// manager has written anything, which ends the ponder at once. The command
// loop on standard input puts its reader's test here; nullptr where no input
// can be seen during a search (the command loop then never ponders).
extern bool (*PonderStop)();

// Searches the grid (the position after the engine's answer and the reply it
// expects, or after the answer alone to find that reply) up to iteration
// maxDepth, on the request's threads, to fill the table for the next
// request; writes nothing, and returns when PonderStop says so or the search
// is done: true in the second case (or where no timer could be started),
// when pondering the same position again would find nothing new. move is
// then the search's best move (-1: none).
bool ponderSearch(BoardGrid& grid, int32_t maxDepth, int32_t& move);

// A decision made of several searches (the swap2 choices) bounds each of
// them by a deadline on the decision's one clock, in place of the request's
// budget, and may rank root moves for its own use: set before the search
// that computeMove runs, cleared (deadlineMs 0) when the decision is done.
struct DecisionSearch {
    int64_t deadlineMs; // steady-clock tick (ms) by which the search ends; 0: no decision
    int32_t ranks;      // root moves ranked; their lines are written only when
                        // the manager asked for lines (multi_pv, show_pv)
};
extern DecisionSearch CurrentDecisionSearch;

// Raised by the timer when the manager's STOP ended a search. A decision of
// several searches lowers it before the first and starts none once it is up:
// the STOP was for the whole decision.
extern std::atomic<bool> ManagerStopped;

// Starts the threads a timed search uses (the timer, and the helpers that
// thread_num asks for) ahead of the first move, so that a manager's first
// move clock does not pay for starting them; a later search starts any that
// are missing itself.
void prepareSearchThreads();

// Returns the driver's answer without the timer and without the legality guard;
// used by searchDriver and by the bench.
int32_t driveSearch(BoardGrid& grid, const DriverOptions& options);

// Statistics of the last driveSearch, for the bench.
struct DriverReport {
    int32_t depth;     // reported depth (last iteration not aborted, at least 1)
    int32_t ply;       // deepest ply
    int32_t score;     // score of the last iteration
    int64_t nodes;     // alpha-beta nodes of every search thread
    int32_t threatWin; // 1 when the engine's own forced win answered
};
extern DriverReport LastDriverReport;

// The result of every iteration of the last driveSearch, in order, as the
// engine reports them in its progress messages (the last one may have been
// interrupted); for the bench's positions mode.
struct DriverIterations {
    int32_t count;
    int32_t score[IterationLimit + 1];
    int32_t move[IterationLimit + 1];
};
extern DriverIterations LastDriverIterations;

// The lines reported by the last driveSearch, in the order they were
// reported: per finished iteration its ranks, best first (for the bench and
// the tests). Depth 0 is a forced win by fours found before any iteration.
struct DriverLine {
    int32_t depth;
    int32_t rank; // 1 is the move the engine plays
    int32_t score;
    int64_t nodes; // the main thread's nodes of the move when the rank was found
    int32_t ms;    // since the driver started
    ExpectedLine line;
};
struct DriverLines {
    int32_t count;
    DriverLine entry[(IterationLimit + 1) * MaxRanks + 1];
};
extern DriverLines LastDriverLines;

// One request's wish to see its search as it goes (the analysis GUI's marks),
// set by the command loop around that request and reset after it. ranks > 0
// reports that many ranked root moves with their lines per iteration,
// whatever multi_pv and show_pv say; the lines are then written as "pv"
// messages only where the manager asked for lines.
// shown, where set, is given each iteration as the engine reports it: its
// depth (0 for a forced win found before any iteration), its move and score
// (move -1: none), and the ranks reported for it, best first (none where the
// search ranks nothing); the search itself is the same with or without it.
struct IterationWatch {
    int32_t ranks;
    void (*shown)(int32_t depth, int32_t move, int32_t score, const DriverLine* ranked,
                  int32_t count);
};
extern IterationWatch CurrentWatch;
