#include "AI/ThreatLines.h"

#include <algorithm>
#include <iterator>

#include "AI/BoardLines.h"
#include "AI/MoveRequest.h"
#include "protocol/Settings.h"

SEARCH_THREAD ThreatLineViews ThreatLines;

void buildThreatLines(const BoardGrid& grid) {
    const int32_t n = Window.windowSize;
    // Walls everywhere first: line ends, diagonal entries off the window and
    // unused lines all read 1024, so a fresh build is fully determined.
    for (auto& direction : ThreatLines.view)
        for (LineArray& line : direction)
            std::fill(std::begin(line.cell), std::end(line.cell), OffBoard);
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            placeThreatStone(r, c, grid.cells[r * GridStride + c]);
}

void placeThreatStone(int32_t r, int32_t c, int32_t v) {
    const int32_t n = Window.windowSize;
    ThreatLines.view[0][r].cell[c + 2] = v;
    ThreatLines.view[1][c].cell[r + 2] = v;
    ThreatLines.view[2][r + c].cell[c + 2] = v;
    ThreatLines.view[3][r - c + n - 1].cell[n - 1 - c + 2] = v;
}

void removeThreatStone(int32_t r, int32_t c) {
    placeThreatStone(r, c, 0);
}

int32_t threatCell(int32_t r, int32_t c) {
    return ThreatLines.view[0][r].cell[c + 2];
}

int32_t copyThreatLine(int32_t r, int32_t c, int32_t d, LineArray& line) {
    int32_t p;
    line = threatLine(r, c, d, Window.windowSize, p);
    return p;
}

// Returns how many completing positions (0..2) the stone at p has on a line of
// a window of side n, written to out in their fixed order.
static int32_t fivePointsOnLine(const LineArray& line, int32_t p, bool exact, int32_t n,
                                int32_t out[2]) {
    const int32_t v = lineAt(line, p, n);
    if (v != 1 && v != -1) return 0;
    auto at = [&](int32_t k) { return lineAt(line, k, n); };
    const int32_t first = std::max(0, p - 4), last = std::min(p, n - 5);
    // Counts of the sliding window w .. w + 4, kept up to date as w moves on.
    int32_t stones = 0, empties = 0;
    for (int32_t k = first; k < first + 4; ++k) {
        stones += line.cell[k + 2] == v;
        empties += line.cell[k + 2] == 0;
    }
    for (int32_t w = first; w <= last; ++w) {
        const int32_t entering = line.cell[w + 4 + 2], leaving = line.cell[w + 2];
        stones += entering == v;
        empties += entering == 0;
        const bool counts = stones == 4 && empties == 1;
        stones -= leaving == v;
        empties -= leaving == 0;
        if (!counts) continue;
        int32_t empty = w;
        while (line.cell[empty + 2] != 0)
            ++empty;
        if (exact && (at(w - 1) == v || at(w + 5) == v)) continue;
        // The first counting window decides alone; a second point exists only
        // for a straight four or a second four that shares the stone at p.
        switch (empty - w) {
        case 0:
            if (at(w + 5) == 0 && (!exact || at(w + 6) != v)) {
                out[0] = exact ? w : w + 5;
                out[1] = exact ? w + 5 : w;
                return 2;
            }
            break;
        case 1:
            if (w + 6 <= n - 1 && at(w + 5) == 0 && at(w + 6) == v && (!exact || at(w + 7) != v) &&
                p >= w + 2 && p <= w + 4) {
                out[0] = w + 5;
                out[1] = w + 1;
                return 2;
            }
            break;
        case 2:
            if (w + 7 <= n - 1 && at(w + 5) == 0 && at(w + 6) == v && at(w + 7) == v &&
                (!exact || at(w + 8) != v) && (p == w + 3 || p == w + 4)) {
                out[0] = w + 5;
                out[1] = w + 2;
                return 2;
            }
            break;
        case 3:
            if (w + 8 <= n - 1 && at(w + 5) == 0 && at(w + 6) == v && at(w + 7) == v &&
                at(w + 8) == v && (!exact || at(w + 9) != v) && p == w + 4) {
                out[0] = w + 5;
                out[1] = w + 3;
                return 2;
            }
            break;
        default:
            if (at(w - 1) == 0 && (!exact || at(w - 2) != v)) {
                out[0] = w + 4;
                out[1] = w - 1;
                return 2;
            }
            break;
        }
        out[0] = empty;
        return 1;
    }
    return 0;
}

int32_t lineFivePoints(const LineArray& line, int32_t p, bool exact, int32_t out[2]) {
    return fivePointsOnLine(line, p, exact, Window.windowSize, out);
}

// Returns the WindowIndex of position k on the line of direction d through (r, c).
static int32_t windowIndexOf(int32_t r, int32_t c, int32_t d, int32_t k, int32_t n) {
    int32_t row, col;
    linePoint(r, c, d, k, n, row, col);
    return row + n * col;
}

int32_t fourReply(int32_t r, int32_t c) {
    const int32_t n = Window.windowSize;
    const bool exact = exactFiveFor(threatCell(r, c));
    int32_t found = 0, first = 0;
    for (int32_t d = 0; d < 4; ++d) {
        int32_t p, out[2];
        const LineArray& line = threatLine(r, c, d, n, p);
        const int32_t count = fivePointsOnLine(line, p, exact, n, out);
        // Two points on one line outrank any number of single points elsewhere.
        if (count == 2) return windowIndexOf(r, c, d, out[0], n) + MultiFourFlag;
        if (count == 1 && found++ == 0) first = windowIndexOf(r, c, d, out[0], n);
    }
    if (found == 0) return 0;
    return first + (found == 1 ? SingleFourFlag : MultiFourFlag);
}

bool makesOpenFour(int32_t r, int32_t c) {
    const int32_t n = Window.windowSize;
    const int32_t v = threatCell(r, c);
    if (v != 1 && v != -1) return false;
    const bool exact = exactFiveFor(v);
    for (int32_t d = 0; d < 4; ++d) {
        int32_t p;
        const LineArray& line = threatLine(r, c, d, n, p);
        auto at = [&](int32_t k) { return lineAt(line, k, n); };
        // Both ends empty make the four stones the whole run through p.
        int32_t w = p, end = p;
        while (at(w - 1) == v)
            --w;
        while (at(end + 1) == v)
            ++end;
        if (end - w != 3 || at(w - 1) != 0 || at(w + 4) != 0) continue;
        if (exact && (at(w - 2) == v || at(w + 5) == v)) continue;
        return true;
    }
    return false;
}

int32_t fivePoints(int32_t v) {
    const int32_t n = Window.windowSize;
    int32_t remembered = 0;
    for (int32_t r = 0; r < n; ++r) {
        const LineArray& row = ThreatLines.view[0][r];
        for (int32_t c = 0; c < n; ++c) {
            if (row.cell[c + 2] != v) continue;
            const int32_t t = fourReply(r, c);
            if (t & MultiFourFlag) return t;
            if (t == 0) continue;
            if (remembered == 0)
                remembered = t;
            else if (t != remembered)
                return t + MultiFourFlag;
        }
    }
    return remembered;
}
