#include "AI/PatternMap.h"

#include <cstring>

#include "AI/BoardLines.h"
#include "AI/MoveRequest.h"
#include "AI/PatternTable.h"
#include "AI/PointWeights.h"

PatternMap Patterns;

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

// Points whose directions an update has marked, each listed once, so that the
// update visits them instead of the whole window.
struct MarkedPoints {
    uint8_t marks[MaxPoints]; // one bit per direction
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
}

void updatePatternMap(BoardGrid& grid) {
    const int32_t n = Window.windowSize;

    // 1. Changed cells, looked for only in the few rows that differ; the saved
    // grid takes the new values at once since the marking reads the grid itself.
    int32_t changed[MaxPoints];
    int32_t changedCount = 0;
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
    if (changedCount == 0) return;

    // 2. Marking: a changed cell can alter the view of every point-direction it
    // is seen from, which is at most five steps away and not behind stones of
    // both colours.
    MarkedPoints marked;
    std::memset(marked.marks, 0, sizeof marked.marks);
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
    // had when last empty, which the static evaluation relies on. Points are
    // independent, so the order of the list does not matter.
    for (int32_t k = 0; k < marked.count; ++k) {
        const int32_t index = marked.point[k];
        if (grid.cells[index] != 0) continue;
        const int32_t r = index / GridStride;
        const int32_t c = index % GridStride;
        const uint32_t pointMarks = marked.marks[index];
        for (int32_t d = 0; d < 4; ++d) {
            if ((pointMarks & (1u << d)) == 0) continue;
            const LineSteps line = lineSteps(r, c, d, n);
            const int32_t* point = &grid.cells[index];
            Patterns.lineCodes[0][index][d] =
                classifySpans(point, line.step, line.ahead, line.behind, 1);
            Patterns.lineCodes[1][index][d] =
                classifySpans(point, line.step, line.ahead, line.behind, -1);
        }
        summarizePoint(r, c);
    }
}

void summarizePoint(int32_t r, int32_t c) {
    const int32_t index = r * GridStride + c;
    // Two small structs, each cleared by a few wide stores and never copied:
    // one block for both is cleared by a slow string store, and a copy would
    // read back in wide loads the counts just written one by one, which stalls.
    ShapeCounts first = {};
    ShapeCounts second = {};
    for (int32_t d = 0; d < 4; ++d) {
        addPattern(first, Patterns.lineCodes[0][index][d]);
        addPattern(second, Patterns.lineCodes[1][index][d]);
    }
    Patterns.threatLevel[0][index] = threatOf(first);
    Patterns.threatLevel[1][index] = threatOf(second);
    // Only the first player has forbidden points; a second-player overline
    // (exactly-five rule) is counted in byClass but no weight reads it.
    Patterns.orderingValue[0][index] = 5 * (colourAttack(first, 1) + defenceWeight(second));
    Patterns.orderingValue[1][index] = 5 * (colourAttack(second, -1) + defenceWeight(first));
}
