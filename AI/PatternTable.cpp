#include "AI/PatternTable.h"

#include "protocol/Settings.h"

uint8_t PatternTable[2 * PatternVariantSize];

namespace {

// Generation works on a window of positions -6..6 around the point P (position 0):
// the spans occupy -f..c, and one cell beyond each side is either a wall (span
// shorter than five) or an empty cell outside the window (span of five). One
// cell is enough there because a run of own stones never crosses it.
enum GenCell : int8_t { GenEmpty, GenOwn, GenWall, GenOutside };

constexpr int32_t GenReach = 6;

struct GenWindow {
    int8_t cell[2 * GenReach + 1];
    int32_t left;  // f
    int32_t right; // c
};

// Returns the cell at window position pos.
int8_t& at(GenWindow& w, int32_t pos) {
    return w.cell[pos + GenReach];
}

// Returns the mask bit that stands for window position pos (not 0) of block (f, c).
int32_t maskBit(int32_t c, int32_t pos) {
    return pos < 0 ? c - pos - 1 : c - pos;
}

// Returns the window of entry (f, c, mask).
GenWindow makeWindow(int32_t f, int32_t c, int32_t mask) {
    GenWindow w;
    w.left = f;
    w.right = c;
    for (int32_t pos = -GenReach; pos <= GenReach; ++pos) {
        if (pos == 0)
            at(w, pos) = GenOwn;
        else if (pos < -f)
            at(w, pos) = f == 5 ? GenOutside : GenWall;
        else if (pos > c)
            at(w, pos) = c == 5 ? GenOutside : GenWall;
        else
            at(w, pos) = ((mask >> maskBit(c, pos)) & 1) ? GenOwn : GenEmpty;
    }
    return w;
}

// Returns the number of consecutive own stones through pos, counting only
// positions lo..hi (the others act as walls).
int32_t runThrough(GenWindow& w, int32_t pos, int32_t lo, int32_t hi) {
    auto own = [&](int32_t q) { return q >= lo && q <= hi && at(w, q) == GenOwn; };
    if (!own(pos)) return 0;
    int32_t run = 1;
    for (int32_t q = pos - 1; q >= -GenReach && own(q); --q)
        ++run;
    for (int32_t q = pos + 1; q <= GenReach && own(q); ++q)
        ++run;
    return run;
}

// Returns whether a run of own stones wins in the variant.
bool isFive(int32_t run, bool exact) {
    return exact ? run == 5 : run >= 5;
}

// Returns the number of winning cells among the window cells within lo..hi and
// sets fiveApart when two of them lie exactly five apart. A cell wins when the
// stone put on it stands in a five; on the full window that five always holds P.
int32_t winningCells(GenWindow& w, bool exact, int32_t lo, int32_t hi, bool& fiveApart) {
    int32_t cells[11];
    int32_t count = 0;
    for (int32_t pos = -w.left; pos <= w.right; ++pos) {
        if (pos < lo || pos > hi || at(w, pos) != GenEmpty) continue;
        at(w, pos) = GenOwn;
        if (isFive(runThrough(w, pos, lo, hi), exact)) cells[count++] = pos;
        at(w, pos) = GenEmpty;
    }
    fiveApart = false;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = i + 1; j < count; ++j)
            if (cells[j] - cells[i] == 5) fiveApart = true;
    return count;
}

// Returns the class a line has when one more stone would give it `cls`.
int32_t stepDown(int32_t cls) {
    switch (cls) {
    case OpenFour:
        return OpenThree;
    case Four:
        return ClosedThree;
    case OpenThree:
        return OpenTwo;
    case ClosedThree:
        return ClosedTwo;
    case OpenTwo:
        return OpenOne;
    case ClosedTwo:
        return ClosedOne;
    default:
        return Dead;
    }
}

bool Built[2][PatternVariantSize];

// Returns the byte (class * 16 + count) of entry (f, c, mask) of variant v,
// building the entries it depends on first.
uint8_t buildEntry(int32_t v, int32_t f, int32_t c, int32_t mask) {
    const int32_t index = v * PatternVariantSize + patternBlockOffset(f, c) + mask;
    if (Built[v][index - v * PatternVariantSize]) return PatternTable[index];
    const bool exact = v == 1;
    GenWindow w = makeWindow(f, c, mask);
    const int32_t run = runThrough(w, 0, -GenReach, GenReach);
    uint8_t result;
    bool fiveApart;
    int32_t winning;
    // 1-2. A finished line through P decides everything.
    if (exact && run >= 6) {
        result = Overline * 16 + 1;
    } else if (isFive(run, exact)) {
        result = Five * 16 + 1;
    } else if ((winning = winningCells(w, exact, -GenReach, GenReach, fiveApart)) > 0) {
        // 3. One stone from a five: straight or not.
        result = fiveApart ? OpenFour * 16 + 1 : static_cast<uint8_t>(Four * 16 + winning);
    } else {
        // 4. Otherwise the class is what the best extra stone would make, one step down.
        // A four is judged again on the nine cells around the added stone, because a
        // stone five or more away cannot spoil a five made next to it.
        int32_t best = Dead;
        for (int32_t pos = -f; pos <= c; ++pos) {
            if (at(w, pos) != GenEmpty) continue;
            const int32_t extended = mask | (1 << maskBit(c, pos));
            int32_t cls = buildEntry(v, f, c, extended) >> 4;
            if (cls == Four || cls == OpenFour) {
                GenWindow narrowed = makeWindow(f, c, extended);
                winningCells(narrowed, exact, pos - 4, pos + 4, fiveApart);
                cls = fiveApart ? OpenFour : Four;
            }
            const int32_t stepped = stepDown(cls);
            if (stepped > best) best = stepped;
        }
        result = best == Dead ? 0 : static_cast<uint8_t>(best * 16 + 1);
    }
    Built[v][index - v * PatternVariantSize] = true;
    PatternTable[index] = result;
    return result;
}

// Returns true once every entry of both variants is built.
bool buildPatternTable() {
    for (int32_t v = 0; v < 2; ++v)
        for (int32_t f = 0; f <= 5; ++f)
            for (int32_t c = 0; c <= 5; ++c)
                for (int32_t mask = 0; mask < (1 << (f + c)); ++mask)
                    buildEntry(v, f, c, mask);
    return true;
}

// The table is ready before main runs; nothing classifies lines during static
// initialisation.
const bool PatternTableBuilt = buildPatternTable();

} // namespace

LinePattern classifyLine(const LineArray& line, int32_t p) {
    const int32_t* point = line.cell + p + 2;
    const int32_t s = point[0];
    if (s != 1 && s != -1) return 0;
    // Right span: R_1 ends up as the most significant of the right bits.
    int32_t c = 0;
    int32_t right = 0;
    while (c < 5) {
        const int32_t cell = point[c + 1];
        if (cell == s)
            right = right * 2 + 1;
        else if (cell == 0)
            right = right * 2;
        else
            break;
        ++c;
    }
    // Left span: L_i takes bit i - 1 of the left bits, which sit above the right ones.
    int32_t f = 0;
    int32_t left = 0;
    while (f < 5) {
        const int32_t cell = point[-f - 1];
        if (cell == s)
            left |= 1 << f;
        else if (cell != 0)
            break;
        ++f;
    }
    const int32_t mask = (left << c) | right;
    const int32_t variant = exactFiveFor(s) ? 1 : 0;
    const uint8_t b = PatternTable[variant * PatternVariantSize + patternBlockOffset(f, c) + mask];
    return ((b >> 4) << 16) | (b & 15);
}
