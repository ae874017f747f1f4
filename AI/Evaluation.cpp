#include "AI/Evaluation.h"

int32_t evalSavedGrid[400];
int32_t stoneShapes[2][400][8];

void clearEvaluation() {}
double staticEvaluation(const BoardGrid&, int32_t, int32_t) { return 0.0; }
