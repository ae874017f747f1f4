#include "AI/MoveRequest.h"

SearchWindow Window = {0, 0, 0};

CellIndex computeMove() { return 0; }
SearchWindow stoneWindow(const GameRecord&, int32_t) { return Window; }
int32_t firstMoveBudget() { return 0; }
