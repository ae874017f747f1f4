#include "AI/ThreatLines.h"

ThreatLineViews ThreatLines;

void buildThreatLines(const BoardGrid&) {}
void placeThreatStone(int32_t, int32_t, int32_t) {}
void removeThreatStone(int32_t, int32_t) {}
int32_t threatCell(int32_t, int32_t) { return 0; }
int32_t copyThreatLine(int32_t, int32_t, int32_t, LineArray&) { return 0; }
int32_t lineFivePoints(const LineArray&, int32_t, bool, int32_t[2]) { return 0; }
int32_t fourReply(int32_t, int32_t) { return 0; }
bool makesOpenFour(int32_t, int32_t) { return false; }
int32_t fivePoints(int32_t) { return 0; }
