#include "AI/PatternMap.h"

#include <cstring>

#include "AI/BoardLines.h"
#include "AI/MoveRequest.h"
#include "AI/PatternTable.h"
#include "AI/PointWeights.h"
#include "protocol/Settings.h"

PatternMap Patterns;

namespace {

// One half-line from a point: the step and the direction index of its line.
struct HalfLine {
    int32_t dr, dc, dir;
};

// Right, left, down, up, then both ways along row + column constant and along
// row - column constant.
constexpr HalfLine HalfLines[8] = {{0, 1, 0},  {0, -1, 0}, {1, 0, 1},   {-1, 0, 1},
                                   {-1, 1, 2}, {1, -1, 2}, {-1, -1, 3}, {1, 1, 3}};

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

} // namespace

void clearPatternMap() { std::memset(&Patterns, 0, sizeof Patterns); }

void updatePatternMap(BoardGrid& grid) {
    const int32_t n = Window.windowSize;

    // 1. Direction marks of this update only, one bit per direction of a point.
    uint8_t marks[MaxPoints];
    std::memset(marks, 0, sizeof marks);

    // 2. Marking: a changed cell can alter the view of every point-direction it
    // is seen from, which is at most five steps away and not behind stones of
    // both colours (classifyLine stops at the first cell of the other colour).
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            const int32_t index = r * GridStride + c;
            if (grid.cells[index] == Patterns.savedGrid[index]) continue;
            marks[index] = 15;
            for (const HalfLine& half : HalfLines) {
                const uint8_t bit = static_cast<uint8_t>(1u << half.dir);
                int32_t walkColour = 0;
                int32_t row = r;
                int32_t col = c;
                for (int32_t step = 0; step < LineReach; ++step) {
                    row += half.dr;
                    col += half.dc;
                    if (row < 0 || row >= n || col < 0 || col >= n) break;
                    const int32_t value = grid.cells[row * GridStride + col];
                    if (value != 0) {
                        if (walkColour == 0) {
                            walkColour = value;
                        } else if (value != walkColour) {
                            break;
                        }
                    }
                    marks[row * GridStride + col] |= bit;
                }
            }
        }
    }

    // 3. Update: reclassify the marked directions of empty points with a trial
    // stone of each colour; occupied points keep the codes they had when last
    // empty, which the static evaluation relies on.
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            const int32_t index = r * GridStride + c;
            const int32_t value = grid.cells[index];
            Patterns.savedGrid[index] = value;
            const uint32_t pointMarks = marks[index];
            if (value != 0 || pointMarks == 0) continue;
            for (int32_t d = 0; d < 4; ++d) {
                if ((pointMarks & (1u << d)) == 0) continue;
                LineArray line;
                grid.cells[index] = 1;
                grid.stoneCount += 1;
                const int32_t p = fillLine(grid, r, c, d, n, line);
                Patterns.lineCodes[0][index][d] = classifyLine(line, p);
                grid.cells[index] = -1;
                line.cell[p + 2] = -1;
                Patterns.lineCodes[1][index][d] = classifyLine(line, p);
                grid.cells[index] = 0;
                grid.stoneCount -= 1;
            }
            summarizePoint(r, c);
        }
    }
}

void summarizePoint(int32_t r, int32_t c) {
    const int32_t index = r * GridStride + c;
    ShapeCounts counts[2];
    std::memset(counts, 0, sizeof counts);
    for (int32_t colour = 0; colour < 2; ++colour) {
        for (int32_t d = 0; d < 4; ++d) addPattern(counts[colour], Patterns.lineCodes[colour][index][d]);
        Patterns.threatLevel[colour][index] = threatOf(counts[colour]);
    }
    // Only the first player has forbidden points; a second-player overline
    // (exactly-five rule) is counted in byClass but no weight reads it.
    int32_t firstAttack = attackWeight(counts[0]);
    if (Settings.renju != 0 && forbiddenShape(counts[0])) firstAttack = ForbiddenAttack;
    const int32_t secondAttack = attackWeight(counts[1]);
    Patterns.orderingValue[0][index] = 5 * (firstAttack + defenceWeight(counts[1]));
    Patterns.orderingValue[1][index] = 5 * (secondAttack + defenceWeight(counts[0]));
}
