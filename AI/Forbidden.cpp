#include "AI/Forbidden.h"

int32_t isForbidden(int32_t, int32_t) { return 0; }
bool makesFive(int32_t, int32_t) { return false; }
int32_t fourCountOnLine(const LineArray&, int32_t) { return 0; }
int32_t threePointsOnLine(const LineArray&, int32_t, int32_t[2]) { return 0; }
int32_t countRealThrees(int32_t, int32_t) { return 0; }
