// Line patterns: what the owner of a stone can still make on one line through it.
#pragma once
#include <cstdint>

// Class in bits 16..19, count in bits 0..3; 0 is Dead (and an empty point).
using LinePattern = int32_t;

enum PatternClass : int32_t {
    Dead = 0,
    ClosedOne = 1,
    OpenOne = 2,
    ClosedTwo = 3,
    OpenTwo = 4,
    ClosedThree = 5,
    OpenThree = 6,
    Four = 7,
    OpenFour = 8,
    Five = 10,
    Overline = 12,
};

constexpr int32_t OffBoard = 1024;
constexpr int32_t PatternVariantSize = 3969;

// One line of the window: 1024 at indices 0, 1, n + 2, n + 3 and at off-board
// positions of a diagonal; cell k of the line at index k + 2.
struct LineArray {
    int32_t cell[24];
};

// Both variants, free style first, then exactly five; byte = class * 16 + count.
extern uint8_t PatternTable[2 * PatternVariantSize];

// Returns the pattern of the stone at position p of the line (0 for an empty point).
LinePattern classifyLine(const LineArray& line, int32_t p);

// Returns the class and the count of a pattern.
inline int32_t patternClass(LinePattern pattern) { return (pattern >> 16) & 15; }
inline int32_t patternCount(LinePattern pattern) { return pattern & 15; }
