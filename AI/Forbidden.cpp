#include "AI/Forbidden.h"

#include <algorithm>

#include "AI/BoardLines.h"
#include "AI/MoveRequest.h"
#include "AI/ThreatLines.h"
#include "protocol/Settings.h"

// Returns whether the +1 stone at p lies in exactly five +1 stones in a row.
static bool fiveOnLine(const LineArray& line, int32_t p, int32_t n) {
    const int32_t last = std::min(p, n - 5);
    for (int32_t w = std::max(0, p - 4); w <= last; ++w) {
        bool full = true;
        for (int32_t k = w; k < w + 5 && full; ++k)
            full = line.cell[k + 2] == 1;
        if (full && lineAt(line, w - 1, n) != 1 && lineAt(line, w + 5, n) != 1) return true;
    }
    return false;
}

// Returns whether the +1 stone at p lies in six or more +1 stones in a row.
static bool overlineOnLine(const LineArray& line, int32_t p, int32_t n) {
    int32_t run = 1;
    for (int32_t k = p - 1; lineAt(line, k, n) == 1; --k)
        ++run;
    for (int32_t k = p + 1; lineAt(line, k, n) == 1; ++k)
        ++run;
    return run >= 6;
}

namespace {

// The +1 stones and the empty positions of one window of a line.
struct WindowCount {
    int32_t stones;
    int32_t empties;
    int32_t empty; // the last empty position, -1 for none
};

} // namespace

// Returns the counts of the len positions from w on.
static WindowCount countWindow(const LineArray& line, int32_t w, int32_t len) {
    WindowCount count{0, 0, -1};
    for (int32_t k = w; k < w + len; ++k) {
        const int32_t x = line.cell[k + 2];
        if (x == 1) {
            ++count.stones;
        } else if (x == 0) {
            ++count.empties;
            count.empty = k;
        }
    }
    return count;
}

static int32_t fourCount(const LineArray& line, int32_t p, int32_t n) {
    auto at = [&](int32_t k) { return lineAt(line, k, n); };
    const int32_t last = std::min(p, n - 5);
    for (int32_t w = std::max(0, p - 4); w <= last; ++w) {
        const WindowCount window = countWindow(line, w, 5);
        if (window.stones != 4 || window.empties != 1 || at(w - 1) == 1 || at(w + 5) == 1) continue;
        // A second four on the same line needs the broken shape beyond the
        // window with the stone at p shared by both fours.
        switch (window.empty - w) {
        case 1:
            return w + 6 <= n - 1 && at(w + 5) == 0 && at(w + 6) == 1 && at(w + 7) != 1 &&
                           p >= w + 2 && p <= w + 4
                       ? 2
                       : 1;
        case 2:
            return w + 7 <= n - 1 && at(w + 5) == 0 && at(w + 6) == 1 && at(w + 7) == 1 &&
                           at(w + 8) != 1 && (p == w + 3 || p == w + 4)
                       ? 2
                       : 1;
        case 3:
            return w + 8 <= n - 1 && at(w + 5) == 0 && at(w + 6) == 1 && at(w + 7) == 1 &&
                           at(w + 8) == 1 && at(w + 9) != 1 && p == w + 4
                       ? 2
                       : 1;
        default:
            return 1; // a straight four counts as one four
        }
    }
    return 0;
}

static int32_t threePoints(const LineArray& line, int32_t p, int32_t n, int32_t out[2]) {
    auto at = [&](int32_t k) { return lineAt(line, k, n); };
    const int32_t last = std::min(p, n - 4);
    for (int32_t w = std::max(0, p - 3); w <= last; ++w) {
        const WindowCount window = countWindow(line, w, 4);
        if (window.stones != 3 || window.empties != 1) continue;
        const int32_t e = window.empty - w;
        if (e == 1 || e == 2) {
            if (at(w - 1) == 0 && at(w + 4) == 0 && at(w - 2) != 1 && at(w + 5) != 1) {
                out[0] = window.empty;
                return 1;
            }
        } else if (e == 3) {
            if (at(w - 1) != 0 || at(w - 2) == 1 || at(w + 4) == 1) continue;
            const bool left = at(w - 2) == 0 && at(w - 3) != 1;
            const bool right = at(w + 4) == 0 && at(w + 5) != 1;
            int32_t count = 0;
            if (right) out[count++] = w + 3;
            if (left) out[count++] = w - 1;
            if (count > 0) return count;
        }
        // e == w gives nothing: the same three shows again with its gap on the right.
    }
    return 0;
}

int32_t fourCountOnLine(const LineArray& line, int32_t p) {
    return fourCount(line, p, Window.windowSize);
}

int32_t threePointsOnLine(const LineArray& line, int32_t p, int32_t out[2]) {
    return threePoints(line, p, Window.windowSize, out);
}

int32_t countRealThrees(int32_t r, int32_t c) {
    const int32_t n = Window.windowSize;
    int32_t threes = 0;
    for (int32_t d = 0; d < 4; ++d) {
        int32_t p, points[2];
        // The positions are taken before the nested tests place their stones.
        const LineArray& line = threatLine(r, c, d, n, p);
        const int32_t count = threePoints(line, p, n, points);
        for (int32_t i = 0; i < count; ++i) {
            int32_t qr, qc;
            linePoint(r, c, d, points[i], n, qr, qc);
            if (isForbidden(qr, qc) == 0 && !makesFive(qr, qc)) {
                ++threes;
                break;
            }
        }
    }
    return threes;
}

bool makesFive(int32_t r, int32_t c) {
    const int32_t n = Window.windowSize;
    const bool placed = threatCell(r, c) == 0;
    if (placed) placeThreatStone(r, c, 1);
    bool five = false;
    for (int32_t d = 0; d < 4 && !five; ++d) {
        int32_t p;
        const LineArray& line = threatLine(r, c, d, n, p);
        five = fiveOnLine(line, p, n);
    }
    if (placed) removeThreatStone(r, c);
    return five;
}

// Returns the forbidden kind of the +1 stone standing at (r, c).
static int32_t forbiddenKind(int32_t r, int32_t c, int32_t n) {
    const LineArray* lines[4];
    int32_t at[4];
    for (int32_t d = 0; d < 4; ++d)
        lines[d] = &threatLine(r, c, d, n, at[d]);
    // 1. Exactly five wins whatever else the move makes.
    for (int32_t d = 0; d < 4; ++d)
        if (fiveOnLine(*lines[d], at[d], n)) return 0;
    // 2. Two fours, on one line or on several, make a double four.
    int32_t fours = 0;
    for (int32_t d = 0; d < 4; ++d)
        fours += fourCount(*lines[d], at[d], n);
    if (fours > 1) return 2;
    // 3. Only threes that can still become an allowed straight four count.
    if (countRealThrees(r, c) > 1) return 1;
    // 4. An overline is judged last, after the shapes it may also hold.
    for (int32_t d = 0; d < 4; ++d)
        if (overlineOnLine(*lines[d], at[d], n)) return 3;
    return 0;
}

int32_t isForbidden(int32_t r, int32_t c) {
    if (Settings.renju == 0) return 0;
    const int32_t here = threatCell(r, c);
    if (here == -1) return 0;
    if (here == 0) placeThreatStone(r, c, 1);
    const int32_t kind = forbiddenKind(r, c, Window.windowSize);
    if (here == 0) removeThreatStone(r, c);
    return kind;
}

void loadRenjuBoard(const int32_t* cells, int32_t size) {
    applyInfo("rule", 2);
    Window = SearchWindow{size, 0, 0};
    // The grid has the row along x: cell (r, c) is point (x = r, y = c). It
    // is large, so it is kept rather than put on the stack.
    static BoardGrid grid;
    grid = BoardGrid{};
    for (int32_t x = 0; x < size; ++x)
        for (int32_t y = 0; y < size; ++y) {
            const int32_t v = cells[x + size * y];
            grid.cells[x * GridStride + y] = v == 1 ? 1 : v == 2 ? -1 : 0;
            grid.stoneCount += v != 0 ? 1 : 0;
        }
    buildThreatLines(grid);
}
