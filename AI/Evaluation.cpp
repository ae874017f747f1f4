#include "AI/Evaluation.h"

#include <cmath>
#include <cstring>

#include "AI/BoardLines.h"
#include "AI/MoveRequest.h"
#include "AI/PatternMap.h"
#include "AI/PatternTable.h"

int32_t evalSavedGrid[400];
int32_t stoneShapes[2][400][8];

namespace {

// Positions of the 8 per-stone counts in a stoneShapes entry.
enum ShapeSlot : int32_t {
    FiveSlot, OpenFourSlot, FourSlot, OpenThreeSlot, ClosedThreeSlot, OpenTwoSlot, ClosedTwoSlot,
    OpenOneSlot, SlotCount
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

// Right, left, down, up, then both ways along row + column constant and along
// row - column constant.
struct HalfLine {
    int32_t dr, dc;
};
constexpr HalfLine HalfLines[8] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {-1, 1}, {1, -1}, {-1, -1}, {1, 1}};

// The eight cells around a stone and the direction of the line joining them to it.
struct Neighbour {
    int32_t dr, dc, dir;
};
constexpr Neighbour Neighbours[8] = {{-1, -1, 3}, {-1, 0, 1}, {-1, 1, 2}, {0, -1, 0},
                                     {0, 1, 0},   {1, -1, 2}, {1, 0, 1},  {1, 1, 3}};

// Returns the weighted sum of the lesser shapes of one colour.
double lesserShapes(const ShapeTotals& z) {
    return OpenOneWeight * z.openOnes + ClosedTwoWeight * z.closedTwos + OpenTwoWeight * z.openTwos +
           ClosedThreeWeight * z.closedThrees;
}

// Writes the 8 counts of a stone's four line patterns to counts.
void classifyStone(const BoardGrid& grid, int32_t r, int32_t c, int32_t n, int32_t* counts) {
    for (int32_t slot = 0; slot < SlotCount; ++slot) counts[slot] = 0;
    for (int32_t d = 0; d < 4; ++d) {
        LineArray line;
        const int32_t p = fillLine(grid, r, c, d, n, line);
        const LinePattern pattern = classifyLine(line, p);
        switch (patternClass(pattern)) {
        case Five: counts[FiveSlot] += 1; break;
        case OpenFour: counts[OpenFourSlot] += 1; break;
        case Four: counts[FourSlot] += patternCount(pattern); break;
        case OpenThree: counts[OpenThreeSlot] += 1; break;
        case ClosedThree: counts[ClosedThreeSlot] += 1; break;
        case OpenTwo: counts[OpenTwoSlot] += 1; break;
        case ClosedTwo: counts[ClosedTwoSlot] += 1; break;
        case OpenOne: counts[OpenOneSlot] += 1; break;
        default: break;
        }
    }
}

} // namespace

void clearEvaluation() {
    std::memset(evalSavedGrid, 0, sizeof evalSavedGrid);
    std::memset(stoneShapes, 0, sizeof stoneShapes);
}

double staticEvaluation(const BoardGrid& grid, int32_t lastMover, int32_t rootSide) {
    const int32_t n = Window.windowSize;
    const int32_t rootColour = rootSide == 1 ? -lastMover : lastMover;
    const int32_t mover = lastMover;

    // 1. Marking: a change can alter the shape of every stone that sees it along
    // a line, i.e. not behind stones of both colours; walks go to the window's edge.
    uint8_t marked[MaxPoints];
    std::memset(marked, 0, sizeof marked);
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            const int32_t index = r * GridStride + c;
            if (grid.cells[index] == evalSavedGrid[index]) continue;
            marked[index] = 1;
            for (const HalfLine& half : HalfLines) {
                int32_t walkColour = 0;
                int32_t row = r + half.dr;
                int32_t col = c + half.dc;
                for (; row >= 0 && row < n && col >= 0 && col < n; row += half.dr, col += half.dc) {
                    const int32_t value = grid.cells[row * GridStride + col];
                    if (value != 0) {
                        if (walkColour == 0) {
                            walkColour = value;
                        } else if (value != walkColour) {
                            break;
                        }
                    }
                    marked[row * GridStride + col] = 1;
                }
            }
        }
    }

    // 2. Reclassification of the marked stones only; empty points keep stale
    // entries that nobody reads while they are empty.
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            const int32_t index = r * GridStride + c;
            const int32_t value = grid.cells[index];
            evalSavedGrid[index] = value;
            if (marked[index] == 0 || value == 0) continue;
            classifyStone(grid, r, c, n, stoneShapes[value == rootColour ? 0 : 1][index]);
        }
    }

    // 3. Totals per colour: each shape is seen once from every stone in it, so
    // the sums are divided by its number of stones.
    ShapeTotals totals[2];
    std::memset(totals, 0, sizeof totals);
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            const int32_t index = r * GridStride + c;
            const int32_t value = grid.cells[index];
            if (value == 0) continue;
            const int32_t table = value == rootColour ? 0 : 1;
            const int32_t* counts = stoneShapes[table][index];
            ShapeTotals& z = totals[table];
            z.fives += counts[FiveSlot];
            z.openFours += counts[OpenFourSlot];
            z.fours += counts[FourSlot];
            z.openThrees += counts[OpenThreeSlot];
            z.closedThrees += counts[ClosedThreeSlot];
            z.openTwos += counts[OpenTwoSlot];
            z.closedTwos += counts[ClosedTwoSlot];
            z.openOnes += counts[OpenOneSlot];
        }
    }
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

    // 4. Neighbourhood: a stone hemmed in (or entirely free) around it counts;
    // a neighbour cell is closed when it is off the window, occupied, or on a
    // line where the stone's point was dead before the stone was placed.
    int32_t neighbourhood = 0;
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            const int32_t index = r * GridStride + c;
            const int32_t value = grid.cells[index];
            if (value == 0) continue;
            const int32_t* codes = Patterns.lineCodes[colourIndex(value)][index];
            int32_t blocked = 1;
            for (const Neighbour& near : Neighbours) {
                const int32_t row = r + near.dr;
                const int32_t col = c + near.dc;
                if (row < 0 || row >= n || col < 0 || col >= n || patternClass(codes[near.dir]) == Dead ||
                    grid.cells[row * GridStride + col] != 0) {
                    blocked += 1;
                }
            }
            const int32_t contribution = blocked <= 1 ? 5 : blocked >= 6 ? blocked - 4 : 0;
            neighbourhood += value == mover ? -contribution : contribution;
        }
    }

    // 5. Value for the last mover, summed left to right in this exact order so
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
