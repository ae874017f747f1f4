// The move request: turns the game record into a search window and a grid,
// and the driver's answer back into a board point.
#pragma once
#include <cstdint>

#include "protocol/GameRecord.h"

// A point inside the window: row + windowSize * column.
using WindowIndex = int32_t;

struct SearchWindow {
    int32_t windowSize; // side n of the square window
    int32_t xOffset;    // x of the window's first row
    int32_t yOffset;    // y of the window's first column
};

extern SearchWindow Window;

// Returns whether m names an empty point of the current window on the grid.
inline bool isEmptyPoint(const BoardGrid& grid, WindowIndex m) {
    const int32_t n = Window.windowSize;
    if (m < 0 || m >= n * n) return false;
    return grid.cells[(m % n) * GridStride + m / n] == 0;
}

// Returns the board point of a point of the current window.
CellIndex boardPointOf(WindowIndex m);

// Returns the engine's move for the record as it stands (the record is not changed).
CellIndex computeMove();

// What expectedReply returns when it names no point.
constexpr CellIndex ReplyUnknown = -1; // the table holds no move after the answer
constexpr CellIndex GameOver = -2;     // the answer, or the reply, makes a five

// Returns the reply the engine expects to its answer, the record's last
// move: the opponent's move after it in the line the table holds for the
// search that chose it.
CellIndex expectedReply();

// Ponders the record with reply added, or the record itself where reply is
// no point (the opponent to move: what it finds is the reply to expect),
// up to iteration maxDepth; the record is not changed. Writes nothing and
// returns when input comes, or when the search is done: then true, and best
// is the move it found (ReplyUnknown: none; GameOver: it makes a five).
bool ponderAfter(CellIndex reply, int32_t maxDepth, CellIndex& best);

// Tick (steady clock, ms) by which the request was there for the engine to
// read, set by the command loop before it asks for the move; the move's clock
// runs from it. 0 when the reader cannot tell: the clock then runs from the
// start of the search.
extern int64_t RequestArrivalMs;

// The search a move request runs on its grid, returning a WindowIndex:
// searchDriver in the engine. In-process drivers (the fuzzers) put a
// depth-limited search here so that one request takes milliseconds.
extern int32_t (*MoveSearch)(BoardGrid& grid);

// Chooses the window for the record, clears the per-move caches of the pattern
// map and the evaluation, and fills the grid from the record.
void prepareSearchGrid(BoardGrid& grid);

// Returns the square window around the stones of the record on a board of the given size.
SearchWindow stoneWindow(const GameRecord& record, int32_t boardSize);

// Returns the first move budget of a request: min(matchTime / 15, turnTimeout) - 100.
int32_t firstMoveBudget();

// Board points (x + 20 * y) the engine must not answer with, 1 where one is
// blocked: the analysis GUI's yxblock. All clear for a manager.
extern uint8_t BlockedPoints[MaxPoints];
