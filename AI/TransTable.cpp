#include "AI/TransTable.h"

uint64_t ZobristKeys[802];
uint64_t PositionKey = 0;
TTEntry TranspositionTable[TableSize];

void resetKeysAndTable() {}
uint64_t computeRootKey(const BoardGrid&) { return 0; }
const TTEntry& probeTable() { return TranspositionTable[PositionKey & (TableSize - 1)]; }
void storeEntry(int32_t, int32_t, int32_t, int32_t) {}
