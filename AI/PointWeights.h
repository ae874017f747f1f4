// The weighting of a point as a move, shared by the pattern map's ordering
// values and the heuristic chooser.
#pragma once
#include <cstdint>

#include "AI/PatternTable.h"
#include "protocol/Settings.h"

struct ShapeCounts {
    int32_t byClass[16]; // number of directions of each class
    int32_t fours;       // counts of Four directions plus the OpenFour directions
};

inline void addPattern(ShapeCounts& counts, LinePattern pattern) {
    int32_t cls = patternClass(pattern);
    counts.byClass[cls] += 1;
    if (cls == Four) counts.fours += patternCount(pattern);
    if (cls == OpenFour) counts.fours += 1;
}

// The weights of a point are a part linear in the shape counts, which the
// pattern map sums direction by direction, and bonuses for shape combinations.
inline int32_t attackLinear(const int32_t* a, int32_t fours) {
    return a[OpenOne] + a[ClosedTwo] + 5 * a[OpenTwo] + 10 * a[ClosedThree] + 12 * a[OpenThree] +
           6000 * a[OpenFour] + 1000000 * a[Five] + 16 * fours;
}
inline int32_t attackBonus(int32_t openThrees, int32_t fours) {
    int32_t w = 0;
    if (openThrees >= 2) w += 100;
    if (fours >= 1 && openThrees >= 1) w += 3000;
    if (fours >= 2) w += 4000;
    return w;
}
inline int32_t defenceLinear(const int32_t* a, int32_t fours) {
    return a[OpenTwo] + a[ClosedThree] + 6 * a[OpenThree] + 3000 * a[OpenFour] + 50000 * a[Five] +
           11 * fours;
}
inline int32_t defenceBonus(int32_t openThrees, int32_t fours) {
    int32_t w = 0;
    if (openThrees >= 2) w += 15;
    if (fours >= 1 && openThrees >= 1) w += 1500;
    if (fours >= 2) w += 2000;
    return w;
}

// Returns what a stone makes for its owner.
inline int32_t attackWeight(const ShapeCounts& k) {
    return attackLinear(k.byClass, k.fours) + attackBonus(k.byClass[OpenThree], k.fours);
}

// Returns what a stone of the opponent on the same point would have made.
inline int32_t defenceWeight(const ShapeCounts& k) {
    return defenceLinear(k.byClass, k.fours) + defenceBonus(k.byClass[OpenThree], k.fours);
}

constexpr int32_t ForbiddenAttack = -100000;

// Returns whether a first-player stone with these shapes is on a forbidden point
// by the pattern rule (double three, double four or overline, and no five).
inline bool forbiddenCounts(int32_t fives, int32_t openThrees, int32_t fours, int32_t overlines) {
    return fives == 0 && (openThrees >= 2 || fours >= 2 || overlines >= 1);
}
inline bool forbiddenShape(const ShapeCounts& k) {
    return forbiddenCounts(k.byClass[Five], k.byClass[OpenThree], k.fours, k.byClass[Overline]);
}

// Returns the attack weight of a stone of colour v with these shapes: under
// renju a first-player stone on a forbidden shape is worth ForbiddenAttack.
inline int32_t colourAttack(const ShapeCounts& k, int32_t v) {
    if (Settings.renju != 0 && v == 1 && forbiddenShape(k)) return ForbiddenAttack;
    return attackWeight(k);
}
