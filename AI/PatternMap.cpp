#include "AI/PatternMap.h"

#include <cstring>

#include "AI/BoardLines.h"
#include "AI/MoveRequest.h"
#include "AI/PatternTable.h"
#include "AI/PointWeights.h"

SEARCH_THREAD PatternMap Patterns;
SEARCH_THREAD RecodedPoints Recoded = {{}, {}, 0, true};

namespace {

// classifyLine sees at most five cells on each side of a point.
constexpr int32_t LineReach = 5;

// Returns the strongest threat among the shapes: 6 five, 5 open four, 4 four, 3 open three, 0.
int32_t threatOf(const ShapeCounts& counts) {
    if (counts.byClass[Five] > 0) return 6;
    if (counts.byClass[OpenFour] > 0) return 5;
    if (counts.byClass[Four] > 0) return 4;
    if (counts.byClass[OpenThree] > 0) return 3;
    return 0;
}

// What one direction's pattern adds to a point's summary: the linear parts of
// the weights, its threat (the point's threat is the strongest of its four),
// and the counts that the bonuses and the forbidden test read, one per byte.
struct DirectionShape {
    int32_t attack;
    int32_t defence;
    int32_t threat;
    uint32_t counts; // open threes, fours, fives, overlines
};

int32_t shapeIndex(LinePattern pattern) {
    return (patternClass(pattern) << 4) | patternCount(pattern);
}

// Built once from the point weights, so that the two cannot disagree.
struct DirectionShapeTable {
    DirectionShape entry[256];
    DirectionShapeTable() : entry() {
        for (int32_t cls = 0; cls < 16; ++cls) {
            for (int32_t count = 0; count < 16; ++count) {
                ShapeCounts k = {};
                addPattern(k, (cls << 16) | count);
                DirectionShape& e = entry[(cls << 4) | count];
                e.attack = attackLinear(k.byClass, k.fours);
                e.defence = defenceLinear(k.byClass, k.fours);
                e.threat = threatOf(k);
                e.counts = static_cast<uint32_t>(k.byClass[OpenThree]) |
                           static_cast<uint32_t>(k.fours) << 8 |
                           static_cast<uint32_t>(k.byClass[Five]) << 16 |
                           static_cast<uint32_t>(k.byClass[Overline]) << 24;
            }
        }
    }
};
const DirectionShapeTable DirectionShapes;

// Sum of the four directions of one colour at a point.
struct PointShape {
    int32_t attack, defence, threat;
    int32_t openThrees, fours, fives, overlines;
};

PointShape pointShape(const int32_t* codes) {
    int32_t attack = 0;
    int32_t defence = 0;
    int32_t threat = 0;
    uint32_t counts = 0;
    for (int32_t d = 0; d < 4; ++d) {
        const DirectionShape& e = DirectionShapes.entry[shapeIndex(codes[d])];
        attack += e.attack;
        defence += e.defence;
        threat = e.threat > threat ? e.threat : threat;
        counts += e.counts;
    }
    return PointShape{attack,
                      defence,
                      threat,
                      static_cast<int32_t>(counts & 255),
                      static_cast<int32_t>((counts >> 8) & 255),
                      static_cast<int32_t>((counts >> 16) & 255),
                      static_cast<int32_t>(counts >> 24)};
}

// The five cells on one side of a point in the bit order the near-side mask
// of classifySpans uses (nearest cell most significant).
constexpr uint8_t Reversed5[32] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30,
                                   1, 17, 9, 25, 5, 21, 13, 29, 3, 19, 11, 27, 7, 23, 15, 31};

// Returns the pattern from the masks of one colour (nearest cell at bit 0).
LinePattern patternFromMasks(uint32_t aheadOwn, uint32_t aheadBlocked, uint32_t behindOwn,
                             uint32_t behindBlocked, int32_t variant) {
    const int32_t c = openLength(aheadBlocked);
    const int32_t f = openLength(behindBlocked);
    const int32_t right = static_cast<int32_t>(Reversed5[aheadOwn] >> (5 - c));
    const int32_t left = static_cast<int32_t>(behindOwn & ((1u << f) - 1));
    const int32_t mask = (left << c) | right;
    const uint8_t entry =
        PatternTable[variant * PatternVariantSize + patternBlockOffset(f, c) + mask];
    return ((entry >> 4) << 16) | (entry & 15);
}

// classifySpans for a stone of each colour on the point, from one reading of
// the cells: both see the same cells, each blocked by the other's stones.
void classifyBoth(const int32_t* point, int32_t step, int32_t ahead, int32_t behind,
                  LinePattern& first, LinePattern& second) {
    uint32_t aheadFirst = 0, aheadSecond = 0, aheadOff = 0;
    uint32_t behindFirst = 0, behindSecond = 0, behindOff = 0;
    for (int32_t k = 1; k <= 5; ++k) {
        const bool aheadInside = k <= ahead;
        const int32_t aheadCell = point[aheadInside ? k * step : 0];
        aheadFirst |= static_cast<uint32_t>(aheadInside && aheadCell == 1) << (k - 1);
        aheadSecond |= static_cast<uint32_t>(aheadInside && aheadCell == -1) << (k - 1);
        aheadOff |= static_cast<uint32_t>(!aheadInside) << (k - 1);
        const bool behindInside = k <= behind;
        const int32_t behindCell = point[behindInside ? -k * step : 0];
        behindFirst |= static_cast<uint32_t>(behindInside && behindCell == 1) << (k - 1);
        behindSecond |= static_cast<uint32_t>(behindInside && behindCell == -1) << (k - 1);
        behindOff |= static_cast<uint32_t>(!behindInside) << (k - 1);
    }
    first = patternFromMasks(aheadFirst, aheadOff | aheadSecond, behindFirst,
                             behindOff | behindSecond, exactFiveFor(1) ? 1 : 0);
    second = patternFromMasks(aheadSecond, aheadOff | aheadFirst, behindSecond,
                              behindOff | behindFirst, exactFiveFor(-1) ? 1 : 0);
}

// Points whose directions an update has marked, each listed once, so that the
// update visits them instead of the whole window. The marks, one bit per
// direction, stay with the thread and are wiped point by point as the update
// visits them: clearing the whole array at every update cost more than the
// few points an update marks.
SEARCH_THREAD uint8_t PointMarks[MaxPoints];
struct MarkedPoints {
    uint8_t* marks;
    int32_t point[MaxPoints];
    int32_t count;
};

// Marks direction bit of the points that a change at index can be seen from
// along one half-line: at most `reach` cells with the given index step, not
// past a stone of the second colour met (classifyLine stops at the first cell
// of the other colour).
void markHalfLine(const BoardGrid& grid, MarkedPoints& marked, int32_t index, int32_t step,
                  int32_t reach, uint8_t bit) {
    int32_t walkColour = 0;
    for (int32_t k = 0; k < reach; ++k) {
        index += step;
        const int32_t value = grid.cells[index];
        if (value != 0) {
            if (walkColour == 0) {
                walkColour = value;
            } else if (value != walkColour) {
                break;
            }
        }
        if (marked.marks[index] == 0) marked.point[marked.count++] = index;
        marked.marks[index] |= bit;
    }
}

} // namespace

void clearPatternMap() {
    std::memset(&Patterns, 0, sizeof Patterns);
    Recoded.all = true;
    TouchedForMap.all = true;
}

namespace {

// Brings the map up to date; wholeWindow compares every cell of the window
// with the saved grid, otherwise only the cells listed in TouchedForMap.
void updateMap(BoardGrid& grid, bool wholeWindow) {
    const int32_t n = Window.windowSize;

    // 1. Changed cells, looked for only among the touched cells or in the few
    // rows that differ; the saved grid takes the new values at once since the
    // marking reads the grid itself. The order in which they are found does
    // not matter (see 3).
    int32_t changed[MaxPoints];
    int32_t changedCount = 0;
    if (wholeWindow || TouchedForMap.all) {
        for (int32_t r = 0; r < n; ++r) {
            const int32_t* cells = &grid.cells[r * GridStride];
            int32_t* saved = &Patterns.savedGrid[r * GridStride];
            int32_t difference = 0;
            for (int32_t c = 0; c < n; ++c)
                difference |= cells[c] ^ saved[c];
            if (difference == 0) continue;
            for (int32_t c = 0; c < n; ++c) {
                if (cells[c] == saved[c]) continue;
                changed[changedCount++] = r * GridStride + c;
                saved[c] = cells[c];
            }
        }
    } else {
        for (int32_t k = 0; k < TouchedForMap.count; ++k) {
            const int32_t index = TouchedForMap.point[k];
            if (grid.cells[index] == Patterns.savedGrid[index]) continue;
            changed[changedCount++] = index;
            Patterns.savedGrid[index] = grid.cells[index];
        }
    }
    forgetTouched(TouchedForMap);
    if (changedCount == 0) return;

    // 2. Marking: a changed cell can alter the view of every point-direction it
    // is seen from, which is at most five steps away and not behind stones of
    // both colours.
    MarkedPoints marked;
    marked.marks = PointMarks;
    marked.count = 0;
    for (int32_t k = 0; k < changedCount; ++k) {
        const int32_t index = changed[k];
        const int32_t r = index / GridStride;
        const int32_t c = index % GridStride;
        if (marked.marks[index] == 0) marked.point[marked.count++] = index;
        marked.marks[index] = 15;
        for (int32_t d = 0; d < 4; ++d) {
            const LineSteps line = lineSteps(r, c, d, n);
            const uint8_t bit = static_cast<uint8_t>(1u << d);
            markHalfLine(grid, marked, index, line.step, smaller(line.ahead, LineReach), bit);
            markHalfLine(grid, marked, index, -line.step, smaller(line.behind, LineReach), bit);
        }
    }

    // 3. Update: reclassify the marked directions of empty points for a stone
    // of each colour on the point (the classification never reads the point
    // itself, so the grid is not touched); occupied points keep the codes they
    // had when last empty, which the static evaluation relies on. A summary
    // depends on the point's codes alone, so a point whose codes all came out
    // as they were keeps it. Points are independent, so the order of the list
    // does not matter.
    for (int32_t k = 0; k < marked.count; ++k) {
        const int32_t index = marked.point[k];
        const uint32_t pointMarks = marked.marks[index];
        marked.marks[index] = 0;
        if (grid.cells[index] != 0) continue;
        const int32_t r = index / GridStride;
        const int32_t c = index % GridStride;
        if (Recoded.listed[index] == 0) {
            Recoded.listed[index] = 1;
            Recoded.point[Recoded.count++] = index;
        }
        int32_t* first = Patterns.lineCodes[0][index];
        int32_t* second = Patterns.lineCodes[1][index];
        bool recoded = false;
        for (int32_t d = 0; d < 4; ++d) {
            if ((pointMarks & (1u << d)) == 0) continue;
            const LineSteps line = lineSteps(r, c, d, n);
            LinePattern firstCode, secondCode;
            classifyBoth(&grid.cells[index], line.step, line.ahead, line.behind, firstCode,
                         secondCode);
            recoded = recoded || firstCode != first[d] || secondCode != second[d];
            first[d] = firstCode;
            second[d] = secondCode;
        }
        if (recoded) summarizePoint(r, c);
    }
}

} // namespace

void updatePatternMap(BoardGrid& grid) {
    updateMap(grid, true);
}

void updatePatternMapTouched(BoardGrid& grid) {
    updateMap(grid, false);
}

void summarizePoint(int32_t r, int32_t c) {
    const int32_t index = r * GridStride + c;
    const PointShape first = pointShape(Patterns.lineCodes[0][index]);
    const PointShape second = pointShape(Patterns.lineCodes[1][index]);
    Patterns.threatLevel[0][index] = first.threat;
    Patterns.threatLevel[1][index] = second.threat;
    // Only the first player has forbidden points; a second-player overline
    // (exactly-five rule) is counted but no weight reads it.
    const bool forbidden = Settings.renju != 0 && forbiddenCounts(first.fives, first.openThrees,
                                                                  first.fours, first.overlines);
    const int32_t firstAttack =
        forbidden ? ForbiddenAttack : first.attack + attackBonus(first.openThrees, first.fours);
    const int32_t secondAttack = second.attack + attackBonus(second.openThrees, second.fours);
    Patterns.orderingValue[0][index] =
        5 * (firstAttack + second.defence + defenceBonus(second.openThrees, second.fours));
    Patterns.orderingValue[1][index] =
        5 * (secondAttack + first.defence + defenceBonus(first.openThrees, first.fours));
}
