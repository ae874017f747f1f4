#include "AI/PatternTable.h"

uint8_t PatternTable[2 * PatternVariantSize];

LinePattern classifyLine(const LineArray&, int32_t) { return 0; }
