#include "AI/Evaluation.h"

#include <cmath>
#include <cstring>

#include "AI/BoardLines.h"
#include "AI/MoveRequest.h"
#include "AI/PatternMap.h"
#include "AI/PatternTable.h"

SEARCH_THREAD int32_t evalSavedGrid[400];
SEARCH_THREAD int32_t stoneShapes[2][400][8];

namespace {

// Positions of the 8 per-stone counts in a stoneShapes entry.
enum ShapeSlot : int32_t {
    FiveSlot,
    OpenFourSlot,
    FourSlot,
    OpenThreeSlot,
    ClosedThreeSlot,
    OpenTwoSlot,
    ClosedTwoSlot,
    OpenOneSlot,
    SlotCount
};

// The weights are fixed doubles that every score depends on to the last bit.
// Two of them sit one unit in the last place above the nearest double of their
// decimal, and the constant term one unit below it, so they are derived from
// the decimals here rather than written as decimals.
const double OpenOneWeight = 0.958;
const double ClosedTwoWeight = 1.0592;
const double OpenTwoWeight = std::nextafter(6.8808, HUGE_VAL);
const double ClosedThreeWeight = std::nextafter(11.4125, HUGE_VAL);
const double OpenThreeWeight = 21.915;
const double FourWeight = 23.868;
const double NeighbourWeight = 1.8784;
const double ConstantTerm = std::nextafter(10.9593, -HUGE_VAL);

// The eight cells around a stone and the direction of the line joining them to it.
struct Neighbour {
    int32_t dr, dc, dir;
};
constexpr Neighbour Neighbours[8] = {{-1, -1, 3}, {-1, 0, 1}, {-1, 1, 2}, {0, -1, 0},
                                     {0, 1, 0},   {1, -1, 2}, {1, 0, 1},  {1, 1, 3}};

// Returns 1 plus the number of closed cells around the stone at (r, c) whose
// point had the line codes `codes`: a cell is closed when it is off the
// window, occupied, or on a line where the point was dead. Stones away from
// the window's edge, the most of them, skip the bounds tests.
int32_t closedAround(const BoardGrid& grid, int32_t r, int32_t c, int32_t n, const int32_t* codes) {
    const int32_t index = r * GridStride + c;
    int32_t blocked = 1;
    if (r > 0 && r < n - 1 && c > 0 && c < n - 1) {
        // Counted without branches: open and closed cells mix unpredictably.
        for (const Neighbour& near : Neighbours) {
            const bool dead = patternClass(codes[near.dir]) == Dead;
            const bool occupied = grid.cells[index + near.dr * GridStride + near.dc] != 0;
            blocked += (dead || occupied) ? 1 : 0;
        }
        return blocked;
    }
    for (const Neighbour& near : Neighbours) {
        const int32_t row = r + near.dr;
        const int32_t col = c + near.dc;
        if (row < 0 || row >= n || col < 0 || col >= n || patternClass(codes[near.dir]) == Dead ||
            grid.cells[row * GridStride + col] != 0) {
            blocked += 1;
        }
    }
    return blocked;
}

// Returns the weighted sum of the lesser shapes of one colour.
double lesserShapes(const ShapeTotals& z) {
    return OpenOneWeight * z.openOnes + ClosedTwoWeight * z.closedTwos +
           OpenTwoWeight * z.openTwos + ClosedThreeWeight * z.closedThrees;
}

// The slot of each pattern class in a stoneShapes entry; the classes that are
// not counted (Dead, ClosedOne, Overline and the unused codes) go to a spare
// slot past the entry.
constexpr int32_t SpareSlot = SlotCount;
constexpr int32_t SlotOfClass[16] = {
    SpareSlot,       // Dead
    SpareSlot,       // ClosedOne
    OpenOneSlot,     // OpenOne
    ClosedTwoSlot,   // ClosedTwo
    OpenTwoSlot,     // OpenTwo
    ClosedThreeSlot, // ClosedThree
    OpenThreeSlot,   // OpenThree
    FourSlot,        // Four
    OpenFourSlot,    // OpenFour
    SpareSlot,       // 9
    FiveSlot,        // Five
    SpareSlot,       // 11
    SpareSlot,       // Overline
    SpareSlot,       SpareSlot, SpareSlot,
};

// The pattern of every stone in each of its four directions as of its last
// classification in that direction: a change on one line of a stone can alter
// only that line's pattern, so the others are kept rather than recomputed.
SEARCH_THREAD LinePattern stoneLines[MaxPoints][4];

// Reclassifies the marked directions of a stone and writes the 8 counts of its
// four line patterns to counts. A table sends each class to its slot instead
// of a switch, which would branch on classes that follow no pattern; a Four
// adds its count, every other class one.
void classifyStone(const BoardGrid& grid, int32_t r, int32_t c, int32_t n, uint32_t directions,
                   int32_t* counts) {
    const int32_t index = r * GridStride + c;
    LinePattern* lines = stoneLines[index];
    const int32_t s = grid.cells[index];
    for (int32_t d = 0; d < 4; ++d) {
        if ((directions & (1u << d)) != 0) lines[d] = classifyInGrid(grid, r, c, d, n, s);
    }
    int32_t slots[SlotCount + 1] = {};
    for (int32_t d = 0; d < 4; ++d) {
        const int32_t cls = patternClass(lines[d]);
        slots[SlotOfClass[cls]] += cls == Four ? patternCount(lines[d]) : 1;
    }
    for (int32_t slot = 0; slot < SlotCount; ++slot)
        counts[slot] = slots[slot];
}

// The stones of evalSavedGrid line by line, one mask per colour (table
// order of colourIndex), direction and line of the window, bit k for the
// point at position k of the line (see BoardLines.h): the walks below find
// the stones a change can see with a few operations on a line's masks
// instead of a step per cell to the window's edge. Line ids: the row, the
// column, row + column, row - column + n - 1.
SEARCH_THREAD uint32_t lineStones[2][4][2 * GridStride - 1];

inline int32_t lineId(int32_t r, int32_t c, int32_t d, int32_t n) {
    switch (d) {
    case 0:
        return r;
    case 1:
        return c;
    case 2:
        return r + c;
    default:
        return r - c + n - 1;
    }
}

// Flips the bits of a stone of colour v at index in its four lines: set for a
// stone that comes, cleared for one that leaves.
void flipLineStone(int32_t index, int32_t v, int32_t n) {
    const int32_t r = index / GridStride;
    const int32_t c = index % GridStride;
    const int32_t x = colourIndex(v);
    for (int32_t d = 0; d < 4; ++d)
        lineStones[x][d][lineId(r, c, d, n)] ^= 1u << linePosition(r, c, d, n);
}

// Lists a stone that a change can see and marks it with the direction's bit.
inline void markStone(uint8_t* marked, int32_t* stones, int32_t& count, int32_t index,
                      uint8_t bit) {
    if (marked[index] == 0) stones[count++] = index;
    marked[index] |= bit;
}

// Marks with the direction's bit the stones that the change at index can see
// along its line of direction d, both ways: every stone to the window's edge
// of the colour of the nearest stone, not past a stone of the second colour
// met. Stones are listed once each.
void markStones(uint8_t* marked, int32_t* stones, int32_t& count, int32_t index, int32_t d,
                int32_t n) {
    const int32_t r = index / GridStride;
    const int32_t c = index % GridStride;
    const int32_t line = lineId(r, c, d, n);
    const int32_t p = linePosition(r, c, d, n);
    const int32_t step = lineSteps(r, c, d, n).step;
    const uint8_t bit = static_cast<uint8_t>(1u << d);
    const uint32_t first = lineStones[0][d][line];
    const uint32_t second = lineStones[1][d][line];
    // Ahead: bit k for position p + 1 + k, the nearest stone the lowest bit.
    const uint32_t firstAhead = first >> (p + 1);
    const uint32_t secondAhead = second >> (p + 1);
    const uint32_t ahead = firstAhead | secondAhead;
    if (ahead != 0) {
        const bool firstNearest = (firstAhead & ahead & (0u - ahead)) != 0;
        const uint32_t own = firstNearest ? firstAhead : secondAhead;
        const uint32_t other = firstNearest ? secondAhead : firstAhead;
        uint32_t seen = other != 0 ? own & ((other & (0u - other)) - 1) : own;
        while (seen != 0) {
            const int32_t k = __builtin_ctz(seen);
            markStone(marked, stones, count, index + (k + 1) * step, bit);
            seen &= seen - 1;
        }
    }
    // Behind: positions below p, the nearest stone the highest bit.
    const uint32_t below = (1u << p) - 1;
    const uint32_t firstBehind = first & below;
    const uint32_t secondBehind = second & below;
    const uint32_t behind = firstBehind | secondBehind;
    if (behind != 0) {
        const int32_t nearest = 31 - __builtin_clz(behind);
        const bool firstNearest = ((firstBehind >> nearest) & 1u) != 0;
        const uint32_t own = firstNearest ? firstBehind : secondBehind;
        const uint32_t other = firstNearest ? secondBehind : firstBehind;
        uint32_t seen = own;
        if (other != 0) seen &= ~((2u << (31 - __builtin_clz(other))) - 1);
        while (seen != 0) {
            const int32_t k = __builtin_ctz(seen);
            markStone(marked, stones, count, index - (p - k) * step, bit);
            seen &= seen - 1;
        }
    }
}

// Running sums over the stones of evalSavedGrid, per table as in stoneShapes:
// the 8 counts of their entries and their neighbourhood contributions (each
// stone's kept in stoneContribution). A change updates the stones it touches
// instead of a new pass over every stone; the sums are integers, so the order
// in which stones enter and leave them does not matter.
SEARCH_THREAD int32_t shapeSums[2][SlotCount];
SEARCH_THREAD int32_t contributionSums[2];
SEARCH_THREAD int32_t stoneContribution[MaxPoints];

// Bits of a point's mark beyond the four directions.
constexpr uint8_t ChangedMark = 16;   // the cell itself changed
constexpr uint8_t NeighbourMark = 32; // its neighbourhood contribution is recomputed

void addEntry(int32_t table, const int32_t* counts, int32_t sign) {
    for (int32_t slot = 0; slot < SlotCount; ++slot)
        shapeSums[table][slot] += sign * counts[slot];
}

// Returns the neighbourhood contribution of the stone at index.
int32_t contributionOf(const BoardGrid& grid, int32_t index, int32_t n) {
    const int32_t blocked = closedAround(grid, index / GridStride, index % GridStride, n,
                                         Patterns.lineCodes[colourIndex(grid.cells[index])][index]);
    return blocked <= 1 ? 5 : blocked >= 6 ? blocked - 4 : 0;
}

} // namespace

void clearEvaluation() {
    std::memset(evalSavedGrid, 0, sizeof evalSavedGrid);
    std::memset(stoneShapes, 0, sizeof stoneShapes);
    std::memset(shapeSums, 0, sizeof shapeSums);
    std::memset(contributionSums, 0, sizeof contributionSums);
    TouchedForEvaluation.all = true;
}

namespace {

// The value of the grid; wholeWindow compares every cell of the window with
// the saved grid, otherwise only the cells listed in TouchedForEvaluation.
double evaluate(const BoardGrid& grid, int32_t lastMover, int32_t rootSide, bool wholeWindow) {
    const int32_t n = Window.windowSize;
    const int32_t rootColour = rootSide == 1 ? -lastMover : lastMover;
    const int32_t mover = lastMover;

    // 1. The changed cells: the touched ones that differ from the saved grid,
    // or those of one pass over the window, where a quick test of each row
    // first skips the rows without changes. The order in which they are found
    // does not matter: the steps below mark sets and add integers. A stone
    // that leaves a cell leaves the sums; the saved grid takes the new values
    // at once since the marking reads the grid itself.
    int32_t changed[MaxPoints];
    int32_t changedCount = 0;
    auto change = [&](int32_t index) {
        changed[changedCount++] = index;
        const int32_t before = evalSavedGrid[index];
        if (before != 0) {
            const int32_t table = before == rootColour ? 0 : 1;
            addEntry(table, stoneShapes[table][index], -1);
            contributionSums[table] -= stoneContribution[index];
        }
        evalSavedGrid[index] = grid.cells[index];
    };
    if (wholeWindow || TouchedForEvaluation.all) {
        for (int32_t r = 0; r < n; ++r) {
            const int32_t* cells = &grid.cells[r * GridStride];
            const int32_t* saved = &evalSavedGrid[r * GridStride];
            int32_t difference = 0;
            for (int32_t c = 0; c < n; ++c)
                difference |= cells[c] ^ saved[c];
            if (difference == 0) continue;
            for (int32_t c = 0; c < n; ++c) {
                if (cells[c] != saved[c]) change(r * GridStride + c);
            }
        }
        // The line masks are made anew: the window may be another one.
        std::memset(lineStones, 0, sizeof lineStones);
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < n; ++c) {
                const int32_t v = grid.cells[r * GridStride + c];
                if (v != 0) flipLineStone(r * GridStride + c, v, n);
            }
    } else {
        for (int32_t k = 0; k < TouchedForEvaluation.count; ++k) {
            const int32_t index = TouchedForEvaluation.point[k];
            const int32_t before = evalSavedGrid[index];
            if (grid.cells[index] == before) continue;
            if (before != 0) flipLineStone(index, before, n);
            change(index);
            if (grid.cells[index] != 0) flipLineStone(index, grid.cells[index], n);
        }
    }
    forgetTouched(TouchedForEvaluation);

    // 2. Marking: a change can alter the shape of every stone that sees it along
    // a line, i.e. not behind stones of both colours; walks go to the window's
    // edge. Only stones are reclassified, so only stones are listed.
    uint8_t marked[MaxPoints];
    std::memset(marked, 0, sizeof marked);
    int32_t reclassify[MaxPoints];
    int32_t reclassifyCount = 0;
    for (int32_t k = 0; k < changedCount; ++k) {
        const int32_t index = changed[k];
        if (grid.cells[index] != 0 && marked[index] == 0) reclassify[reclassifyCount++] = index;
        marked[index] = 15 | ChangedMark;
        for (int32_t d = 0; d < 4; ++d)
            markStones(marked, reclassify, reclassifyCount, index, d, n);
    }

    // 3. Reclassification of the marked stones only, in the directions of the
    // changes that reach them (all four for a changed point); empty points keep
    // stale entries that nobody reads while they are empty. A stone that was
    // there before leaves the sums with its old entry. Stones are
    // independent, so the order of the list does not matter.
    for (int32_t k = 0; k < reclassifyCount; ++k) {
        const int32_t index = reclassify[k];
        const int32_t table = grid.cells[index] == rootColour ? 0 : 1;
        int32_t* entry = stoneShapes[table][index];
        if ((marked[index] & ChangedMark) == 0) addEntry(table, entry, -1);
        classifyStone(grid, index / GridStride, index % GridStride, n, marked[index] & 15u, entry);
        addEntry(table, entry, 1);
    }

    // 4. Neighbourhood contributions: a stone hemmed in (or entirely free)
    // around it counts; a neighbour cell is closed when it is off the window,
    // occupied, or on a line where the stone's point was dead before the stone
    // was placed. They change with the cells around a stone and with the codes
    // of its point, which the pattern map lists as it rewrites them.
    int32_t neighbours[MaxPoints];
    int32_t neighbourCount = 0;
    auto listNeighbour = [&](int32_t index) {
        if (grid.cells[index] == 0 || (marked[index] & NeighbourMark) != 0) return;
        marked[index] |= NeighbourMark;
        neighbours[neighbourCount++] = index;
    };
    if (Recoded.all) {
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < n; ++c)
                listNeighbour(r * GridStride + c);
    } else {
        for (int32_t k = 0; k < Recoded.count; ++k)
            listNeighbour(Recoded.point[k]);
        for (int32_t k = 0; k < changedCount; ++k) {
            const int32_t r = changed[k] / GridStride;
            const int32_t c = changed[k] % GridStride;
            for (int32_t row = r - 1; row <= r + 1; ++row) {
                if (row < 0 || row >= n) continue;
                for (int32_t col = c - 1; col <= c + 1; ++col) {
                    if (col >= 0 && col < n) listNeighbour(row * GridStride + col);
                }
            }
        }
    }
    for (int32_t k = 0; k < Recoded.count; ++k)
        Recoded.listed[Recoded.point[k]] = 0;
    Recoded.count = 0;
    Recoded.all = false;
    for (int32_t k = 0; k < neighbourCount; ++k) {
        const int32_t index = neighbours[k];
        const int32_t table = grid.cells[index] == rootColour ? 0 : 1;
        if ((marked[index] & ChangedMark) == 0) contributionSums[table] -= stoneContribution[index];
        stoneContribution[index] = contributionOf(grid, index, n);
        contributionSums[table] += stoneContribution[index];
    }

    // 5. Totals per colour: each shape is seen once from every stone in it, so
    // the sums are divided by its number of stones.
    ShapeTotals totals[2];
    std::memset(totals, 0, sizeof totals);
    for (int32_t table = 0; table < 2; ++table) {
        const int32_t* sums = shapeSums[table];
        ShapeTotals& z = totals[table];
        z.fives = sums[FiveSlot];
        z.openFours = sums[OpenFourSlot];
        z.fours = sums[FourSlot];
        z.openThrees = sums[OpenThreeSlot];
        z.closedThrees = sums[ClosedThreeSlot];
        z.openTwos = sums[OpenTwoSlot];
        z.closedTwos = sums[ClosedTwoSlot];
        z.openOnes = sums[OpenOneSlot];
    }
    const int32_t moverTable = mover == rootColour ? 0 : 1;
    const int32_t neighbourhood = contributionSums[1 - moverTable] - contributionSums[moverTable];
    for (ShapeTotals& z : totals) {
        z.fives /= 5;
        z.openFours /= 4;
        z.fours /= 4;
        z.openThrees /= 3;
        z.closedThrees /= 3;
        z.openTwos /= 2;
        z.closedTwos /= 2;
        z.doubleFour = z.fours >= 2 ? 1 : 0;
        z.fourThree = (z.fours >= 1 && z.openThrees >= 1) ? 1 : 0;
    }

    // 6. Value for the last mover, summed left to right in this exact order so
    // that every platform gets the same double.
    const ShapeTotals& m = totals[mover == rootColour ? 0 : 1];
    const ShapeTotals& t = totals[mover == rootColour ? 1 : 0];
    const double lesserOfMover = lesserShapes(m);
    const double lesserOfOpponent = lesserShapes(t);
    double value = 10000.0 * m.fives;
    value -= 10000.0 * t.fives;
    value += lesserOfMover;
    value += OpenThreeWeight * m.openThrees;
    value += FourWeight * m.fours;
    value -= lesserOfOpponent;
    // The side to move turns an open three into a four at once unless the
    // mover already threatens to win first.
    if (m.fives == 0 && m.fours == 0) {
        value -= 10000.0 * t.openThrees;
    } else {
        value -= t.openThrees >= 2 ? 500.0 : t.openThrees == 1 ? OpenThreeWeight : 0.0;
    }
    // A four of the side to move wins unless the mover has already won.
    if (!(m.fives > 0)) value -= 10000.0 * t.fours;
    // The mover's own double threats win only if the side to move has no four.
    if (t.fives == 0 && t.fours == 0) {
        value += 10000.0 * (m.openFours + m.doubleFour);
        value += 3000.0 * m.fourThree;
    }
    value += NeighbourWeight * neighbourhood;
    value -= ConstantTerm;
    return value;
}

} // namespace

double staticEvaluation(const BoardGrid& grid, int32_t lastMover, int32_t rootSide) {
    return evaluate(grid, lastMover, rootSide, true);
}

double staticEvaluationTouched(const BoardGrid& grid, int32_t lastMover, int32_t rootSide) {
    return evaluate(grid, lastMover, rootSide, false);
}
