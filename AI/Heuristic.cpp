#include "AI/Heuristic.h"

int32_t heuristicMove(BoardGrid&) { return 0; }
int32_t scorePoint(BoardGrid&, int32_t, int32_t, int32_t) { return 0; }
