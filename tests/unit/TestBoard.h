// Small helpers for building positions in unit tests.
#pragma once
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "AI/MoveRequest.h"
#include "AI/SearchControl.h"
#include "protocol/GameRecord.h"
#include "protocol/Settings.h"

// Returns a grid of side n from rows of text ('X' +1, 'O' -1, anything else
// empty); string r is row r, character c is column c. Also sets the window to
// n x n at offset 0, 0.
inline BoardGrid gridFromRows(int n, std::initializer_list<const char*> rows) {
    BoardGrid grid;
    std::memset(&grid, 0, sizeof grid);
    Window = SearchWindow{n, 0, 0};
    int r = 0;
    for (const char* row : rows) {
        for (int c = 0; row[c] != '\0' && c < n; ++c) {
            int v = row[c] == 'X' ? 1 : row[c] == 'O' ? -1 : 0;
            grid.cells[r * GridStride + c] = v;
            if (v != 0) grid.stoneCount++;
        }
        ++r;
    }
    return grid;
}

// Returns an empty grid of side n and sets the window to it.
inline BoardGrid emptyGrid(int n) {
    return gridFromRows(n, {});
}

// Puts the rule flags back to free style; call at the start of a test that changes them.
inline void resetRules() {
    Settings.exactFive = 0;
    Settings.renju = 0;
}

// Free style on the whole board, limits no test reaches, and no stop raised:
// the state in which a driver test asks for a move.
inline void readyForMove() {
    resetRules();
    Settings.wholeBoard = 1;
    Settings.turnTimeout = 30000000;
    Settings.matchTime = 30000000;
    StopHandshake.store(0);
    SoftStop.store(0);
    SearchAborted.store(0);
}

// Sets the rule flags for rule 0 free style, 1 exactly five, 2 renju, as the
// manager's INFO line does.
inline void setRule(int rule) {
    applyInfo("rule", rule);
}

struct StonePoint {
    int x, y;
};

// Puts the stones in the game record (first player first) and builds the
// grid the way a move request does.
inline BoardGrid requestGrid(const std::vector<StonePoint>& stones) {
    Record = GameRecord{};
    Record.boardSize = 15;
    for (const StonePoint& p : stones)
        Record.moves[Record.moveCount++] = p.x + GridStride * p.y;
    BoardGrid grid;
    prepareSearchGrid(grid);
    return grid;
}
