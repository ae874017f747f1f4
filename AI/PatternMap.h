// Per-point pattern information for both colours, kept up to date incrementally.
#pragma once
#include <cstdint>

#include "AI/SearchControl.h"
#include "protocol/GameRecord.h"

struct PatternMap {
    int32_t savedGrid[400];        // grid values as of the last update
    int32_t lineCodes[2][400][4];  // [colour index][point][direction]
    int32_t threatLevel[2][400];   // 0, 3, 4, 5 or 6
    int32_t orderingValue[2][400]; // 5 * (attack + defence against the opponent)
};

// The pattern map of this thread's search, owned here; points in grid layout (r * 20 + c).
extern SEARCH_THREAD PatternMap Patterns;

// Returns the table index of a colour: 0 for +1, 1 for -1.
inline int32_t colourIndex(int32_t v) {
    return v == 1 ? 0 : 1;
}

// The points whose line codes the map has rewritten since the static
// evaluation last looked: a stone's neighbourhood term reads the codes its
// point had when it was last empty, and a stone can be taken back and played
// again between two evaluations. `all` is set when the whole map was cleared.
struct RecodedPoints {
    uint8_t listed[MaxPoints];
    int32_t point[MaxPoints];
    int32_t count;
    bool all;
};
extern SEARCH_THREAD RecodedPoints Recoded;

// Zeroes every table of the map (start of a searched move).
void clearPatternMap();
// Brings the map up to date for the grid; the grid is left as it was found.
void updatePatternMap(BoardGrid& grid);
// The same for the search's own grid, whose changes since the last update
// are the cells listed in TouchedForMap.
void updatePatternMapTouched(BoardGrid& grid);
// Recomputes threatLevel and orderingValue of both colours at (r, c) from its codes.
void summarizePoint(int32_t r, int32_t c);
