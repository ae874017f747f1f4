// The game as the manager has sent it, and the board handed to the searches.
#pragma once
#include <cstdint>

// A board point as the manager names it: x + 20 * y, whatever the board size.
using CellIndex = int32_t;

constexpr int32_t GridStride = 20;
constexpr int32_t MaxPoints = 400;

struct GameRecord {
    int32_t boardSize;          // 5..20; 0 until the first accepted START or RECTSTART
    CellIndex moves[MaxPoints]; // even entries are the first player's stones
    int32_t moveCount;
};

// The one game record of the process, owned by the command loop.
extern GameRecord Record;

// The board as the searches see it: cell (r, c) is cells[r * 20 + c] with
// +1 first player, -1 second player, 0 empty; the row follows x.
struct BoardGrid {
    int32_t cells[MaxPoints];
    int32_t stoneCount;
};

// Returns the colour to move on a grid: +1 when the stone count is even.
inline int32_t sideToMove(const BoardGrid& grid) {
    return grid.stoneCount % 2 == 0 ? 1 : -1;
}
