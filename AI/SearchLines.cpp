// The expected line is read from the transposition table after an iteration
// rather than kept by the search: a line carried through the search is copied
// at every node that raises alpha, work on the search's hottest path for
// something wanted once an iteration, while the table already holds each
// position's best move. The table's line can end early, where a later store
// took a slot of the line; the search itself is untouched, so every node and
// answer stays what it is without the report.
#include "AI/SearchLines.h"

#include <cstdio>

#include "AI/AIx.h"
#include "AI/Forbidden.h"
#include "AI/MoveRequest.h"
#include "AI/SearchControl.h"
#include "AI/ThreatLines.h"
#include "AI/ThreatSearch.h"
#include "AI/TransTable.h"
#include "protocol/Settings.h"

namespace {

// Returns whether the stone of colour v at WindowIndex m makes a five that
// wins under the rule (exactly five where six or more does not count).
bool completesFive(const BoardGrid& grid, int32_t m, int32_t v) {
    const int32_t n = Window.windowSize;
    const int32_t r = m % n, c = m / n;
    static const int32_t Steps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
    for (const auto& step : Steps) {
        int32_t run = 1;
        for (int32_t sign = -1; sign <= 1; sign += 2) {
            int32_t rr = r + sign * step[0], cc = c + sign * step[1];
            while (rr >= 0 && rr < n && cc >= 0 && cc < n &&
                   grid.cells[rr * GridStride + cc] == v) {
                ++run;
                rr += sign * step[0];
                cc += sign * step[1];
            }
        }
        if (run == 5 || (run > 5 && !exactFiveFor(v))) return true;
    }
    return false;
}

// Puts the stone of the side to move on m, or takes the last one off.
void play(BoardGrid& grid, int32_t m) {
    const int32_t n = Window.windowSize;
    grid.cells[(m % n) * GridStride + m / n] = sideToMove(grid);
    ++grid.stoneCount;
}
void takeBack(BoardGrid& grid, int32_t m) {
    const int32_t n = Window.windowSize;
    grid.cells[(m % n) * GridStride + m / n] = 0;
    --grid.stoneCount;
}

// Returns the winner's stones in the line, signed as fiveIn, when its last
// move made a five.
int32_t fiveCount(const ExpectedLine& line) {
    const int32_t own = (line.length + 1) / 2;
    return line.length % 2 == 1 ? own : -(line.length / 2);
}

// Returns whether colour v can still make a five that wins under the rule.
bool fivePossibleFor(const BoardGrid& grid, int32_t v) {
    const int32_t n = Window.windowSize;
    static const int32_t Steps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
    auto at = [&](int32_t r, int32_t c) {
        return r >= 0 && r < n && c >= 0 && c < n ? grid.cells[r * GridStride + c] : 0;
    };
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            for (const auto& step : Steps) {
                const int32_t lastR = r + 4 * step[0], lastC = c + 4 * step[1];
                if (lastR < 0 || lastR >= n || lastC < 0 || lastC >= n) continue;
                bool open = true;
                for (int32_t k = 0; k < 5 && open; ++k)
                    open = at(r + k * step[0], c + k * step[1]) != -v;
                // Under an exactly-five rule a row continued by an own stone
                // can only become six or more.
                if (open && exactFiveFor(v))
                    open = at(r - step[0], c - step[1]) != v &&
                           at(lastR + step[0], lastC + step[1]) != v;
                if (open) return true;
            }
    return false;
}

// Returns whether the first player, to move under Renju, may not play m.
bool forbiddenTo(const BoardGrid& grid, int32_t mover, int32_t m) {
    const int32_t n = Window.windowSize;
    if (Settings.renju == 0 || mover != 1) return false;
    buildThreatLines(grid);
    placeThreatStone(m % n, m / n, 1);
    const bool forbidden = isForbidden(m % n, m / n) != 0;
    removeThreatStone(m % n, m / n);
    return forbidden;
}

// Returns the move of the side to move after which the table holds the
// position as won by `winner`, the one whose win is furthest for the loser
// and nearest for the winner (both are the child's lowest score, told from
// the child's side to move), or -1 when the table holds no such position.
// Only bounds that prove the win count: a lower bound for the winner to
// move, an upper bound for the loser. The table is read, never written.
int32_t decidedChild(BoardGrid& grid, int32_t winner) {
    const int32_t n = Window.windowSize;
    const int32_t mover = sideToMove(grid);
    const uint64_t key = PositionKey;
    int32_t best = -1, bestScore = 0;
    for (int32_t m = 0; m < n * n; ++m) {
        if (grid.cells[(m % n) * GridStride + m / n] != 0) continue;
        PositionKey = key ^ zobristKey(grid.stoneCount % 2, m);
        const TTEntry entry = probeTable();
        if (entry.key != PositionKey) continue;
        const bool proves = mover == winner
                                ? entry.score <= -DecidedScore &&
                                      (entry.bound == Exact || entry.bound == UpperBound)
                                : entry.score >= DecidedScore &&
                                      (entry.bound == Exact || entry.bound == LowerBound);
        if (!proves || (best >= 0 && entry.score >= bestScore)) continue;
        PositionKey = key;
        if (forbiddenTo(grid, mover, m)) continue;
        best = m;
        bestScore = entry.score;
    }
    PositionKey = key;
    return best;
}

// Returns the loser's reply, among the points on a line within two of a
// stone, after which the winner's forced win by fours is longest, and fills
// `win` with that win (winner's stone first), or returns -1 when no reply
// leaves one. A reply after which the winner has none is one the search
// judged lost in other ways, or that holds; it is not shown. The threat
// search keeps nothing across its calls and the table is not touched.
int32_t longestFoursReply(BoardGrid& grid, ExpectedLine& win) {
    static const int32_t Offsets[16][2] = {{-2, -2}, {-1, -1}, {2, 2},  {1, 1}, {-2, 2}, {-1, 1},
                                           {2, -2},  {1, -1},  {2, 0},  {1, 0}, {0, 2},  {0, 1},
                                           {-2, 0},  {-1, 0},  {0, -2}, {0, -1}};
    const int32_t n = Window.windowSize;
    const int32_t mover = sideToMove(grid);
    bool near[400] = {};
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            if (grid.cells[r * GridStride + c] == 0) continue;
            for (const auto& offset : Offsets) {
                const int32_t rr = r + offset[0], cc = c + offset[1];
                if (rr >= 0 && rr < n && cc >= 0 && cc < n) near[rr + n * cc] = true;
            }
        }
    int32_t best = -1;
    for (int32_t m = 0; m < n * n; ++m) {
        if (!near[m] || !isEmptyPoint(grid, m) || forbiddenTo(grid, mover, m)) continue;
        play(grid, m);
        ExpectedLine tail = {};
        const bool wins = appendForcedWin(grid, tail);
        takeBack(grid, m);
        if (StopHandshake.load() != 0) return -1;
        // The winner's five or the four the first player may not block.
        if (!wins || tail.fiveIn <= 0 || (best >= 0 && tail.fiveIn <= win.fiveIn)) continue;
        best = m;
        win = tail;
    }
    return best;
}

} // namespace

bool fiveStillPossible(const BoardGrid& grid) {
    if (Window.windowSize < Record.boardSize) return true;
    return fivePossibleFor(grid, 1) || fivePossibleFor(grid, -1);
}

void readTableLine(BoardGrid& grid, int32_t first, int32_t maxPlies, ExpectedLine& line) {
    line.length = 0;
    line.fiveIn = 0;
    line.draw = 0;
    const uint64_t savedKey = PositionKey;
    PositionKey = computeRootKey(grid);
    if (maxPlies > MaxLineLength) maxPlies = MaxLineLength;
    int32_t move = first;
    while (line.length < maxPlies && isEmptyPoint(grid, move)) {
        const int32_t mover = sideToMove(grid);
        PositionKey ^= zobristKey(grid.stoneCount % 2, move);
        play(grid, move);
        line.points[line.length++] = static_cast<int16_t>(move);
        if (completesFive(grid, move, mover)) {
            line.fiveIn = fiveCount(line);
            break;
        }
        const TTEntry entry = probeTable();
        if (entry.key != PositionKey || entry.bound == EmptyBound) break;
        move = entry.move;
    }
    for (int32_t k = line.length - 1; k >= 0; --k)
        takeBack(grid, line.points[k]);
    PositionKey = savedKey;
}

bool appendForcedWin(BoardGrid& grid, ExpectedLine& line) {
    const int32_t n = Window.windowSize;
    if (line.fiveIn != 0) return false;
    const int32_t start = line.length;
    for (int32_t k = 0; k < start; ++k)
        play(grid, line.points[k]);
    const int32_t side = sideToMove(grid);
    bool won = false;
    // Each pass adds a four and its reply; the win the threat search finds
    // after them needs fewer fours than the one before, so the loop ends.
    while (line.length + 2 <= MaxLineLength) {
        buildThreatLines(grid);
        const int32_t five = fivePoints(side);
        if (five != 0) {
            const int32_t m = five % 65536;
            play(grid, m);
            line.points[line.length++] = static_cast<int16_t>(m);
            line.fiveIn = fiveCount(line);
            won = true;
            break;
        }
        const int32_t four = threatSearch(grid, 1, side, OwnThreatDepth);
        if (four >= n * n) break;
        play(grid, four);
        line.points[line.length++] = static_cast<int16_t>(four);
        buildThreatLines(grid);
        const int32_t reply = fivePoints(side);
        if (reply == 0) break;
        const int32_t m = reply % 65536;
        placeThreatStone(m % n, m / n, -side);
        const bool forbidden = isForbidden(m % n, m / n) != 0;
        removeThreatStone(m % n, m / n);
        if (forbidden) {
            // The first player may not block: the five follows his next stone.
            const int32_t own = (line.length + 1) / 2 + 1;
            line.fiveIn = line.length % 2 == 1 ? own : -own;
            won = true;
            break;
        }
        play(grid, m);
        line.points[line.length++] = static_cast<int16_t>(m);
    }
    if (!won) {
        // A four without a win behind it (the search was stopped) is no line.
        for (int32_t k = line.length - 1; k >= start; --k)
            takeBack(grid, line.points[k]);
        line.length = start;
    }
    for (int32_t k = line.length - 1; k >= 0; --k)
        takeBack(grid, line.points[k]);
    return won;
}

int formatLineReport(char* out, size_t size, int32_t rank, int32_t depth, int32_t score,
                     const ExpectedLine& line, int64_t nodes, int32_t ms) {
    const int32_t n = Window.windowSize;
    size_t used = 0;
    auto add = [&](int written) {
        if (written > 0) used += static_cast<size_t>(written);
        if (used > size) used = size;
    };
    add(std::snprintf(out, size, "pv rank=%d depth=%d score=%d", rank, depth, score));
    if (line.draw != 0) add(std::snprintf(out + used, size - used, " draw=1"));
    if (line.fiveIn != 0) add(std::snprintf(out + used, size - used, " five=%d", line.fiveIn));
    add(std::snprintf(out + used, size - used, " nodes=%lld", static_cast<long long>(nodes)));
    if (ms >= 0) add(std::snprintf(out + used, size - used, " ms=%d", ms));
    add(std::snprintf(out + used, size - used, " line="));
    for (int32_t k = 0; k < line.length; ++k) {
        const int32_t m = line.points[k];
        add(std::snprintf(out + used, size - used, k == 0 ? "%d,%d" : " %d,%d",
                          Window.xOffset + m % n, Window.yOffset + m / n));
    }
    return static_cast<int>(used);
}

bool extendDecidedLine(BoardGrid& grid, ExpectedLine& line, bool rootWins) {
    if (line.fiveIn != 0 || line.length <= 0) return false;
    ExpectedLine work = line;
    const uint64_t savedKey = PositionKey;
    PositionKey = computeRootKey(grid);
    const int32_t winner = rootWins ? sideToMove(grid) : -sideToMove(grid);
    for (int32_t k = 0; k < work.length; ++k) {
        PositionKey ^= zobristKey(grid.stoneCount % 2, work.points[k]);
        play(grid, work.points[k]);
    }
    // The winner's stones up to his five, signed as fiveIn, where his five
    // follows his next stone (the loser cannot block his four).
    auto fiveAfterNext = [&]() {
        const int32_t stones = (work.length + 1) / 2 + 1;
        return work.length % 2 == 1 ? stones : -stones;
    };
    // Appends a forced win by fours of the side to move, found from here.
    auto appendWin = [&](const ExpectedLine& tail) {
        if (work.length + tail.length > MaxLineLength) return false;
        for (int32_t k = 0; k < tail.length; ++k) {
            PositionKey ^= zobristKey(grid.stoneCount % 2, tail.points[k]);
            play(grid, tail.points[k]);
            work.points[work.length++] = tail.points[k];
        }
        work.fiveIn = tail.fiveIn == (tail.length + 1) / 2 ? fiveCount(work) : fiveAfterNext();
        return true;
    };
    // Each pass adds a stone, so the loop ends with the line's room at the latest.
    bool won = false;
    while (!won && work.length < MaxLineLength) {
        const int32_t mover = sideToMove(grid);
        // 1. A five on the board is made at once; one of the loser's means
        //    the line went astray.
        buildThreatLines(grid);
        const int32_t five = fivePoints(mover);
        if (five != 0 && mover != winner) break;
        int32_t move = five != 0 ? five % SingleFourFlag : -1;
        if (move < 0 && mover != winner) {
            // 2. A four of the winner leaves the loser one reply, which the
            //    search need not have stored; else his longest resistance.
            const int32_t four = fivePoints(winner);
            if (four != 0) {
                move = four % SingleFourFlag;
                if (forbiddenTo(grid, mover, move)) {
                    work.fiveIn = fiveAfterNext();
                    won = true;
                    break;
                }
            } else {
                move = decidedChild(grid, winner);
            }
            // Where the table holds none of the replies (it may hold the
            // position only as judged at an earlier search's horizon), the
            // one the winner's forced win by fours answers last.
            ExpectedLine tail = {};
            if (move < 0 && (move = longestFoursReply(grid, tail)) >= 0) {
                if (work.length + 1 + tail.length > MaxLineLength) break;
                PositionKey ^= zobristKey(grid.stoneCount % 2, move);
                play(grid, move);
                work.points[work.length++] = static_cast<int16_t>(move);
                won = appendWin(tail);
                break;
            }
        } else if (move < 0) {
            // 3. The winner's move: the table's, else his forced win by
            //    fours, else the move after which the table holds his win.
            const TTEntry entry = probeTable();
            if (entry.key == PositionKey && isEmptyPoint(grid, entry.move)) move = entry.move;
            ExpectedLine tail = {};
            if (move < 0 && appendForcedWin(grid, tail)) {
                won = appendWin(tail);
                break;
            }
            if (move < 0) move = decidedChild(grid, winner);
        }
        if (move < 0) break;
        PositionKey ^= zobristKey(grid.stoneCount % 2, move);
        play(grid, move);
        work.points[work.length++] = static_cast<int16_t>(move);
        if (completesFive(grid, move, mover)) {
            if (mover != winner) break;
            work.fiveIn = fiveCount(work);
            won = true;
        }
    }
    for (int32_t k = work.length - 1; k >= 0; --k)
        takeBack(grid, work.points[k]);
    PositionKey = savedKey;
    if (won) line = work;
    return won;
}
