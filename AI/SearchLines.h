// The lines the engine can report after its iterations: the moves it expects
// from the root, read from the transposition table once an iteration is
// over, and the whole of a forced win by fours down to its five.
#pragma once
#include <cstddef>
#include <cstdint>

#include "protocol/GameRecord.h"

constexpr int32_t MaxLineLength = 64;
// The most root moves ranked in one iteration (INFO multi_pv).
constexpr int32_t MaxRanks = 10;

struct ExpectedLine {
    int32_t length;
    int16_t points[MaxLineLength]; // WindowIndex values, the side to move's stone first
    // Stones of the winner up to and with its five: > 0 the side to move
    // wins, < 0 the other side; 0 when the line does not show a five.
    int32_t fiveIn;
    // 1 when after the line's first move neither side can make a five any
    // more: the game is drawn whatever follows.
    int32_t draw;
};

// Returns whether either side can still make a five on the grid: a row of
// five points holding none of the other side's stones (under an exactly-five
// rule, one not continued by a stone of its own). Forbidden points are not
// looked at, so a five it allows may still be out of the first player's
// reach under Renju. Where the search window is smaller than the board the
// points outside it are free, and the answer is yes.
bool fiveStillPossible(const BoardGrid& grid);

// Fills line with first and then the best moves the table holds for each
// position after it, up to maxPlies moves. It stops at a position the table
// does not hold, at a move that names no empty point, and after a five.
// The grid and PositionKey are left as they were found.
void readTableLine(BoardGrid& grid, int32_t first, int32_t maxPlies, ExpectedLine& line);

// Extends a line that does not end in a five by the forced win by fours of
// the side to move at its end, when there is one: each four, its forced
// reply, down to the five. Under Renju a four whose reply is forbidden to
// the first player ends the line, its five one stone later. Returns whether
// a win was added; the grid is left as it was found.
bool appendForcedWin(BoardGrid& grid, ExpectedLine& line);

// Extends a line whose score the search decided, but which stops before the
// winner's five (rootWins: the side to move at the root wins), down to that
// five, from what the table already holds: the table's move at the winner's
// turn, the reply a four forces, and otherwise the move after which the
// table holds the position as decided, the loser's longest resistance and
// the winner's shortest win; where the table runs out at the winner's turn,
// his forced win by fours, and where it holds none of the loser's replies,
// the reply after which that win is longest. Returns whether the line now
// ends in the winner's five; otherwise it is left as it was. The table is
// only read: what the search finds later is the same with or without the
// report. The grid and PositionKey are left as they were found.
bool extendDecidedLine(BoardGrid& grid, ExpectedLine& line, bool rootWins);

// Writes one report of a line for the manager or the bench:
// "pv rank=R depth=D score=S [draw=1 ][five=F ]nodes=N [ms=T ]line=x,y ...", the
// points in board coordinates; ms < 0 leaves the time out. Returns the length
// written, as snprintf does.
int formatLineReport(char* out, size_t size, int32_t rank, int32_t depth, int32_t score,
                     const ExpectedLine& line, int64_t nodes, int32_t ms);
