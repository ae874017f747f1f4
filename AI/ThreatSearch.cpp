#include "AI/ThreatSearch.h"

size_t ThreatKeyHash::operator()(const std::u16string&) const { return 0; }
std::vector<uint16_t> ThreatPath;
std::unordered_map<std::u16string, int32_t, ThreatKeyHash> ThreatMemo;
bool IterationExhaustive = false;

int32_t threatSearch(BoardGrid& grid, int32_t, int32_t, int32_t) { return 0 * grid.stoneCount; }
std::u16string canonicalKey(const std::vector<uint16_t>&) { return {}; }
