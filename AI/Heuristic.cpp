#include "AI/Heuristic.h"

#include "AI/BoardLines.h"
#include "AI/MoveRequest.h"
#include "AI/PointWeights.h"
#include "protocol/Random.h"

namespace {

// Returns the shapes that the stone now on (r, c) makes in its four lines.
ShapeCounts shapesAt(const BoardGrid& grid, int32_t r, int32_t c, int32_t n) {
    ShapeCounts counts = {};
    LineArray line;
    for (int32_t d = 0; d < 4; ++d) {
        const int32_t p = fillLine(grid, r, c, d, n, line);
        addPattern(counts, classifyLine(line, p));
    }
    return counts;
}

} // namespace

int32_t scorePoint(BoardGrid& grid, int32_t r, int32_t c, int32_t side) {
    const int32_t n = Window.windowSize;
    int32_t& cell = grid.cells[r * GridStride + c];
    // 1. The side's own stone on the point: what it attacks with (under renju
    //    nothing on a forbidden shape of the first player).
    cell = side;
    grid.stoneCount += 1;
    const int32_t attack = colourAttack(shapesAt(grid, r, c, n), side);
    // 2. The opponent's stone on the same point: what playing here takes away from him.
    cell = -side;
    const ShapeCounts theirs = shapesAt(grid, r, c, n);
    // 3. Leave the grid as it was found.
    cell = 0;
    grid.stoneCount -= 1;
    return 5 * (attack + defenceWeight(theirs));
}

int32_t heuristicMove(BoardGrid& grid) {
    const int32_t n = Window.windowSize;
    // 1. The first stone goes to the centre, without touching the generator.
    if (grid.stoneCount == 0) return (n / 2) * (n + 1);
    const int32_t side = sideToMove(grid);
    // 2. Keep every point that ties for the best non-negative score, in WindowIndex
    // order, and the best point of all in case every score is negative.
    int32_t candidates[MaxPoints];
    int32_t length = 0;
    int32_t best = 0;
    int32_t fallback = -1;
    int32_t fallbackScore = 0;
    for (int32_t i = 0; i < n * n; ++i) {
        const int32_t r = i % n;
        const int32_t c = i / n;
        if (grid.cells[r * GridStride + c] != 0) continue;
        const int32_t s = scorePoint(grid, r, c, side);
        if (fallback < 0 || s > fallbackScore) {
            fallback = i;
            fallbackScore = s;
        }
        if (s > best) {
            length = 0;
            best = s;
        }
        if (s >= best) candidates[length++] = i;
    }
    // 3. With no point scoring 0 or more (only under renju: every point forbidden) the
    // least bad point is played, and nothing is drawn; a full window has no move (-1).
    if (length == 0) return fallback;
    // 4. One draw picks among the tied points.
    return candidates[drawRandom() % length];
}
