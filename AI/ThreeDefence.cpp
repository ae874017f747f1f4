#include "AI/ThreeDefence.h"

DefencePoints findThreeDefences(const BoardGrid&, int32_t, int32_t) { return {0, {0, 0, 0}}; }
int32_t scanLineForThree(const LineArray&, int32_t, bool, int32_t[3]) { return 0; }
