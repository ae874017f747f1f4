// The threat search's working copy of the window, one view per direction,
// and the four tests made on it.
#pragma once
#include <cstdint>

#include "AI/PatternTable.h"
#include "AI/SearchControl.h"
#include "protocol/GameRecord.h"

constexpr int32_t SingleFourFlag = 65536;
constexpr int32_t MultiFourFlag = 16777216;

// Every line is kept already in LineArray form (entry k at cell k + 2, walls
// around it and on the diagonals' off-window entries), so the tests read the
// lines in place and a copy is one struct assignment.
struct ThreatLineViews {
    LineArray view[4][39]; // [direction][line]
};

extern SEARCH_THREAD ThreatLineViews ThreatLines; // per search thread

void buildThreatLines(const BoardGrid& grid);
void placeThreatStone(int32_t r, int32_t c, int32_t v);
void removeThreatStone(int32_t r, int32_t c);
// Returns the value at (r, c) of the views.
int32_t threatCell(int32_t r, int32_t c);
// Copies the line of direction d through (r, c) and returns the position of (r, c) on it.
int32_t copyThreatLine(int32_t r, int32_t c, int32_t d, LineArray& line);

// Returns the view line of direction d through (r, c) and sets p to the position of (r, c) on it.
inline const LineArray& threatLine(int32_t r, int32_t c, int32_t d, int32_t n, int32_t& p) {
    switch (d) {
    case 0:
        p = c;
        return ThreatLines.view[0][r];
    case 1:
        p = r;
        return ThreatLines.view[1][c];
    case 2:
        p = c;
        return ThreatLines.view[2][r + c];
    default:
        p = n - 1 - c;
        return ThreatLines.view[3][r - c + n - 1];
    }
}

// Returns the value at position k of a line of a window of side n; positions
// off the line read as walls.
inline int32_t lineAt(const LineArray& line, int32_t k, int32_t n) {
    return k >= 0 && k < n ? line.cell[k + 2] : OffBoard;
}

// Writes 0, 1 or 2 positions completing a five through the stone at p; returns how many.
int32_t lineFivePoints(const LineArray& line, int32_t p, bool exact, int32_t out[2]);
// Returns the completing point of the stone at (r, c) with its flag, or 0.
int32_t fourReply(int32_t r, int32_t c);
// Returns whether the stone at (r, c) lies in a straight four.
bool makesOpenFour(int32_t r, int32_t c);
// Returns where colour v, moving now, completes a five, with its flag, or 0.
int32_t fivePoints(int32_t v);
