#include "AI/PatternMap.h"

PatternMap Patterns;

void clearPatternMap() {}
void updatePatternMap(BoardGrid&) {}
void summarizePoint(int32_t, int32_t) {}
