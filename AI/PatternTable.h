// Line patterns: what the owner of a stone can still make on one line through it.
#pragma once
#include <cstdint>

#include "protocol/Settings.h"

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

// Returns the offset of the block of entries with f cells on the left and c on
// the right inside one variant.
inline int32_t patternBlockOffset(int32_t f, int32_t c) {
    return (1 << f) * ((1 << c) + 62) - 63;
}

// Returns the number of cells before the first blocked one, for a mask of the
// five cells on one side of a point (nearest at bit 0).
inline int32_t openLength(uint32_t blocked) {
#if defined(__GNUC__)
    return __builtin_ctz(blocked | 32u);
#else
    int32_t k = 0;
    while (k < 5 && ((blocked >> k) & 1u) == 0)
        ++k;
    return k;
#endif
}

// Returns the pattern of a stone of colour s (+1 or -1) at *point, whatever the
// point holds: the line's cells are point[k * step], and only `ahead` of them
// forward and `behind` backward exist (the rest act as off-board cells); the
// same as classifyLine on such a line. The searches call this with steps
// through the grid itself, so that they need not copy a whole line for the
// five cells on each side that decide its pattern.
inline LinePattern classifySpans(const int32_t* point, int32_t step, int32_t ahead, int32_t behind,
                                 int32_t s) {
    // 1. Bit masks of own stones and of blocked cells (the other colour or
    // past the edge) on each side, built without branches: whether a cell is
    // own, empty or blocked follows no pattern a branch could predict. A cell
    // past the edge is not read; the point's own cell is read in its place.
    uint32_t aheadOwn = 0;      // cell k at bit 5 - k, the nearest most significant
    uint32_t aheadBlocked = 0;  // cell k at bit k - 1
    uint32_t behindOwn = 0;     // cell k at bit k - 1
    uint32_t behindBlocked = 0; // cell k at bit k - 1
    for (int32_t k = 1; k <= 5; ++k) {
        const bool aheadInside = k <= ahead;
        const int32_t aheadCell = point[aheadInside ? k * step : 0];
        aheadOwn |= static_cast<uint32_t>(aheadInside && aheadCell == s) << (5 - k);
        aheadBlocked |= static_cast<uint32_t>(!aheadInside || (aheadCell != s && aheadCell != 0))
                        << (k - 1);
        const bool behindInside = k <= behind;
        const int32_t behindCell = point[behindInside ? -k * step : 0];
        behindOwn |= static_cast<uint32_t>(behindInside && behindCell == s) << (k - 1);
        behindBlocked |=
            static_cast<uint32_t>(!behindInside || (behindCell != s && behindCell != 0)) << (k - 1);
    }
    // 2. Each span ends before its first blocked cell, and own stones beyond
    // it drop out of the masks. Right span: R_1 is the most significant of the
    // right bits; left span: L_i is bit i - 1 of the left bits, above the right ones.
    const int32_t c = openLength(aheadBlocked);
    const int32_t f = openLength(behindBlocked);
    const int32_t right = static_cast<int32_t>(aheadOwn >> (5 - c));
    const int32_t left = static_cast<int32_t>(behindOwn & ((1u << f) - 1));
    const int32_t mask = (left << c) | right;
    const int32_t variant = exactFiveFor(s) ? 1 : 0;
    const uint8_t entry =
        PatternTable[variant * PatternVariantSize + patternBlockOffset(f, c) + mask];
    return ((entry >> 4) << 16) | (entry & 15);
}

// Returns the class and the count of a pattern.
inline int32_t patternClass(LinePattern pattern) {
    return (pattern >> 16) & 15;
}
inline int32_t patternCount(LinePattern pattern) {
    return pattern & 15;
}
