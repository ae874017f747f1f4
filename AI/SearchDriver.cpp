#include "AI/SearchDriver.h"

#include "AI/Heuristic.h"

// Stand-in until the search driver lands: the heuristic chooser answers.
int32_t searchDriver(BoardGrid& grid) { return heuristicMove(grid); }
