#include "AI/ThreeDefence.h"

#include <algorithm>

#include "AI/BoardLines.h"
#include "AI/MoveRequest.h"
#include "protocol/Settings.h"

namespace {

// Returns the value at position k of the line; positions off the line are walls.
inline int32_t cellAt(const LineArray& line, int32_t k, int32_t n) {
    return (k < 0 || k >= n) ? OffBoard : line.cell[k + 2];
}

} // namespace

int32_t scanLineForThree(const LineArray& line, int32_t p, bool exact, int32_t out[3]) {
    const int32_t n = Window.windowSize;
    const int32_t v = cellAt(line, p, n);
    // Only a stone can be the start of a three (an empty point or a wall has none).
    if (v != 1 && v != -1) return 0;
    auto at = [&](int32_t k) { return cellAt(line, k, n); };
    // A neighbour of v beyond an open end would turn the four into an overline.
    auto longBeyond = [&](int32_t k) { return exact && at(k) == v; };

    const int32_t first = std::max(0, p - 3);
    const int32_t last = std::min(p, n - 4);
    for (int32_t w = first; w <= last; ++w) {
        int32_t stones = 0;
        int32_t empties = 0;
        int32_t gap = -1;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t cell = at(w + i);
            if (cell == v) {
                stones += 1;
            } else if (cell == 0) {
                empties += 1;
                gap = i;
            }
        }
        if (stones != 3 || empties != 1) continue;

        if (gap == 3) {
            // Solid three at w..w+2: it needs room on the left and no own stone
            // right beyond either end (that would already be a four).
            if (at(w - 1) != 0 || at(w - 2) == v || at(w + 4) == v) continue;
            const bool leftOpen = at(w - 2) == 0 && !longBeyond(w - 3);
            const bool rightOpen = at(w + 4) == 0 && !longBeyond(w + 5);
            if (leftOpen && rightOpen) {
                out[0] = w - 1;
                out[1] = w + 3;
                return 2;
            }
            if (leftOpen) {
                out[0] = w - 2;
                out[1] = w - 1;
                out[2] = w + 3;
                return 3;
            }
            if (rightOpen) {
                out[0] = w - 1;
                out[1] = w + 3;
                out[2] = w + 4;
                return 3;
            }
            continue;
        }
        if (gap == 1 || gap == 2) {
            // Split three: both outer cells must be free, and under the
            // exactly-five test nothing of v may stand right beyond them.
            if (at(w - 1) != 0 || at(w + 4) != 0 || longBeyond(w - 2) || longBeyond(w + 5))
                continue;
            out[0] = w - 1;
            out[1] = w + gap;
            out[2] = w + 4;
            return 3;
        }
        // A gap at w leaves the three to the next window.
    }
    return 0;
}

DefencePoints findThreeDefences(const BoardGrid& board, int32_t t, int32_t v) {
    DefencePoints result = {0, {0, 0, 0}};
    const int32_t n = Window.windowSize;
    const int32_t rt = t % n;
    const int32_t ct = t / n;
    const bool exact = exactFiveFor(v);
    for (int32_t d = 0; d < 4; ++d) {
        LineArray line;
        const int32_t at = fillLine(board, rt, ct, d, n, line);
        // The neighbour after t is preferred; the one before is tried only when
        // the one after is not a stone of v.
        int32_t from;
        if (line.cell[at + 3] == v) {
            from = at + 1;
        } else if (line.cell[at + 1] == v) {
            from = at - 1;
        } else {
            continue;
        }
        int32_t positions[3];
        const int32_t count = scanLineForThree(line, from, exact, positions);
        if (count == 0) continue;
        for (int32_t i = 0; i < count; ++i) {
            int32_t row, col;
            linePoint(rt, ct, d, positions[i], n, row, col);
            result.point[i] = row + n * col;
        }
        result.count = count;
        return result;
    }
    return result;
}
