// Deciding a searched move: threat searches, defensive filter, iterative
// deepening under the timer, progress messages and the heuristic fallback.
#pragma once
#include <cstdint>

#include "protocol/GameRecord.h"

constexpr int32_t IterationLimit = 14;

// How one decision is bounded. The engine runs it under the clock; the bench
// replaces the clock by a depth limit and keeps quiet.
struct DriverOptions {
    bool timed;         // false: SoftStop is never raised and no timer runs
    int32_t maxDepth;   // last iteration depth when not timed (1..15)
    bool writeMessages; // write the MESSAGE lines
};

// Returns the chosen WindowIndex for the grid (engine to move), under the timer.
int32_t searchDriver(BoardGrid& grid);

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
