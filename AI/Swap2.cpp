#include "AI/Swap2.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "AI/AIx.h"
#include "AI/MoveRequest.h"
#include "AI/SearchControl.h"
#include "AI/SearchDriver.h"
#include "AI/TransTable.h"
#include "protocol/Platform.h"
#include "protocol/Settings.h"

// Three-stone openings around Black's centre stone that the engine's own
// search scores within 3 points of even for White to move, on 15 and on 20
// lines (depth 8, exactly five): 54 of the 75 shapes within two points of the
// centre, which all score within 7 (`quorvanta-bench --swap2-book`). A
// proposal takes one of them at random, turned or mirrored at random.
// clang-format off
const Swap2Opening Swap2Book[] = {
    {-2, -2, -2, 1, -1, -1},
    {-2, -2, -2, 2, -2, -3},
    {-2, -2, -1, -1, 0, -2},
    {-2, -2, -1, 2, -2, -2},
    {-2, -2, 1, 2, -2, -2},
    {-2, -2, 2, 2, -2, -1},
    {-2, -1, -2, -2, 0, 0},
    {-2, -1, -2, 1, -2, -2},
    {-2, -1, -2, 2, 0, 0},
    {-2, -1, -1, -2, 0, -2},
    {-2, -1, -1, -1, 0, 0},
    {-2, -1, -1, 0, -1, -1},
    {-2, -1, -1, 1, -2, -2},
    {-2, -1, -1, 2, -1, -1},
    {-2, -1, 0, -2, -3, -1},
    {-2, -1, 0, -1, -2, -2},
    {-2, -1, 1, -2, 0, 0},
    {-2, -1, 1, -1, -3, -3},
    {-2, -1, 1, 1, -2, -3},
    {-2, -1, 2, -2, 1, -1},
    {-2, -1, 2, -1, -1, -1},
    {-2, -1, 2, 1, 1, 3},
    {-2, 0, -2, -2, -1, -2},
    {-2, 0, -2, -1, 2, 1},
    {-2, 0, -1, -2, 0, -1},
    {-2, 0, -1, -1, -2, -2},
    {-2, 0, -1, 0, -2, -2},
    {-2, 0, 0, -2, -3, -3},
    {-2, 0, 0, -1, -2, -2},
    {-2, 0, 1, -2, -1, 0},
    {-2, 0, 1, -1, -2, -2},
    {-2, 0, 1, 0, -2, -2},
    {-2, 0, 2, -1, -1, -1},
    {-1, -1, -2, -1, 0, 1},
    {-1, -1, -2, 0, -2, -2},
    {-1, -1, -2, 1, -1, -1},
    {-1, -1, -2, 2, 1, 1},
    {-1, -1, -1, 0, 0, -1},
    {-1, -1, -1, 1, -2, -2},
    {-1, -1, -1, 2, 1, 0},
    {-1, -1, 0, 1, -1, -1},
    {-1, -1, 0, 2, -1, -2},
    {-1, -1, 1, 1, 0, 0},
    {-1, -1, 1, 2, 2, 2},
    {-1, 0, -2, -2, 1, 1},
    {-1, 0, -2, -1, 1, 1},
    {-1, 0, -2, 0, 1, 1},
    {-1, 0, -1, -2, 1, 1},
    {-1, 0, -1, -1, -2, -2},
    {-1, 0, 0, -1, -2, -2},
    {-1, 0, 1, -1, -2, -2},
    {-1, 0, 1, 0, -2, -2},
    {-1, 0, 2, -1, 0, 0},
    {-1, 0, 2, 0, 2, 1},
};
// clang-format on
const int32_t Swap2BookSize = sizeof Swap2Book / sizeof Swap2Book[0];

uint64_t proposalRandom() {
    static uint64_t state = 0;
    if (state == 0) {
        int local = 0;
        state = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                reinterpret_cast<uintptr_t>(&local) ^ 0x9e3779b97f4a7c15ULL;
    }
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

void transformOffset(int32_t symmetry, int32_t& x, int32_t& y) {
    if (symmetry & 1) x = -x;
    if (symmetry & 2) y = -y;
    if (symmetry & 4) std::swap(x, y);
}

Searched searchRecord(int64_t deadline, int32_t ranks) {
    CurrentDecisionSearch = DecisionSearch{std::max(deadline, tickMs() + 1), ranks};
    const CellIndex best = computeMove();
    CurrentDecisionSearch = DecisionSearch{0, 1};
    const DriverReport& report = LastDriverReport;
    if (report.threatWin != 0) return Searched{WinScore, best, true};
    const bool decided = report.score >= DecidedScore || report.score <= -DecidedScore;
    return Searched{report.score, best, decided || report.depth >= Swap2TrustedDepth};
}

void setRecord(const CellIndex* stones, int32_t count) {
    for (int32_t k = 0; k < count; ++k)
        Record.moves[k] = stones[k];
    Record.moveCount = count;
}

int64_t shareOf(int64_t deadline, int32_t searchesLeft) {
    const int64_t now = tickMs();
    return now + std::max<int64_t>((deadline - now) / searchesLeft, 1);
}

bool decisionStopped() {
    return ManagerStopped.load();
}

int64_t startDecision() {
    // The whole decision keeps to the request's budget, from its arrival, on
    // one clock: each search ends by its share of it, and a STOP ends them all.
    const int64_t arrival = RequestArrivalMs > 0 ? RequestArrivalMs : tickMs();
    ManagerStopped.store(false);
    return arrival + std::max(firstMoveBudget(), 1);
}

namespace {

bool stopped() {
    return decisionStopped();
}

CellIndex centreOffset(int32_t dx, int32_t dy) {
    const int32_t centre = Record.boardSize / 2;
    return (centre + dx) + GridStride * (centre + dy);
}

// Three stones: up to three openings of the book, each turned at random,
// searched in turn; the one closest to even is proposed. With little time,
// or a search too shallow to trust, the book's own score stands for the
// search.
Swap2Answer proposeOpening(int64_t deadline) {
    Swap2Answer answer{false, 3, {}};
    int32_t bestScore = WinScore + 1;
    constexpr int32_t Tries = 3;
    for (int32_t t = 0; t < Tries; ++t) {
        const Swap2Opening& o = Swap2Book[proposalRandom() % Swap2BookSize];
        const int32_t symmetry = static_cast<int32_t>(proposalRandom() % 8);
        int32_t wx = o.whiteX, wy = o.whiteY, bx = o.blackX, by = o.blackY;
        transformOffset(symmetry, wx, wy);
        transformOffset(symmetry, bx, by);
        const CellIndex stones[3] = {centreOffset(0, 0), centreOffset(wx, wy),
                                     centreOffset(bx, by)};
        int32_t score = Record.boardSize >= 20 ? o.score20 : o.score15;
        if (deadline - tickMs() >= 30 * (Tries - t)) {
            setRecord(stones, 3);
            const Searched searched = searchRecord(shareOf(deadline, Tries - t), Settings.multiPv);
            if (searched.trusted) score = searched.score;
        }
        if (std::abs(score) < bestScore) {
            bestScore = std::abs(score);
            std::copy(stones, stones + 3, answer.stones);
        }
        if (stopped()) break;
    }
    return answer;
}

} // namespace

int32_t rankRecord(int64_t deadline, int32_t ranks, CellIndex* moves, int32_t* scores) {
    const CellIndex best = searchRecord(deadline, ranks).best;
    // An iteration reports its ranks together; one the clock cut short
    // reports fewer.
    int32_t most = 0, depth = 0;
    for (int32_t k = 0; k < LastDriverLines.count;) {
        const int32_t d = LastDriverLines.entry[k].depth;
        int32_t count = 0;
        while (k < LastDriverLines.count && LastDriverLines.entry[k].depth == d)
            ++k, ++count;
        if (d > 0 && count >= most) most = count, depth = d;
    }
    int32_t found = 0;
    for (int32_t k = 0; k < LastDriverLines.count && found < most; ++k) {
        const DriverLine& entry = LastDriverLines.entry[k];
        if (entry.depth != depth || entry.line.length == 0) continue;
        moves[found] = boardPointOf(entry.line.points[0]);
        scores[found++] = entry.score;
    }
    if (found == 0) {
        moves[0] = best;
        scores[0] = LastDriverReport.score;
        found = 1;
    }
    return found;
}

namespace {

// Three stones placed, White to move. Placing two stones hands the choice of
// side to the first player, who takes the better one: it is offered only when
// White's stone and one of Black's best few leave the five stones even, as
// the engine's games from there come out (Swap2FiveEven). Otherwise the
// engine takes a side: White, by playing its best stone, only when White
// stands clearly better; Black, by swapping, when it does not. Three stones
// that the search calls even are Black's: in 100 swap2 games the engine that
// kept White there, with White's score from 0 to 10, lost 10 of 11.
//
// A search too shallow to trust (the budget all but gone) says nothing of the
// side: a first iteration of the search scores three Black stones in the
// corners "even" against White's in the centre, and a swap there is lost. The
// engine then keeps White and places its searched stone, as at any budget
// when White stands better: the swap would take the proposer's stones as
// they are on no evidence, and two stones would hand the choice of side to
// the first player on a fifth stone searched no deeper.
Swap2Answer answerThree(const CellIndex* stones, int64_t deadline) {
    setRecord(stones, 3);
    const Searched three = searchRecord(shareOf(deadline, 2), Settings.multiPv);
    const CellIndex fourth = three.best;
    if (!three.trusted) return Swap2Answer{false, 1, {fourth}};
    const int32_t score = three.score;
    const Swap2Answer side =
        score > Swap2EvenMargin ? Swap2Answer{false, 1, {fourth}} : Swap2Answer{true, 0, {}};
    if (std::abs(score) > Swap2EvenMargin || stopped()) return side;
    const CellIndex four[4] = {stones[0], stones[1], stones[2], fourth};
    setRecord(four, 4);
    CellIndex fifths[MaxRanks];
    int32_t blackScores[MaxRanks];
    const int32_t count =
        rankRecord(shareOf(deadline, 1 + Swap2FifthChecks), Swap2FifthChoices, fifths, blackScores);
    if (stopped()) return side;
    // Black's score after its stone is White's to move turned round, but from
    // a search of the other side and parity: the few fifths that read closest
    // to even are searched again as the first player will search them, White
    // to move, and the closest of those is placed.
    // The order by that reading, closest first (an insertion sort of at
    // most MaxRanks entries).
    int32_t order[MaxRanks];
    const auto reading = [&](int32_t k) { return std::abs(-blackScores[k] - Swap2FiveEven); };
    for (int32_t k = 0; k < count; ++k) {
        int32_t j = k;
        for (; j > 0 && reading(order[j - 1]) > reading(k); --j)
            order[j] = order[j - 1];
        order[j] = k;
    }
    const int32_t checks = std::min(count, Swap2FifthChecks);
    int32_t chosen = -1, chosenGap = 0;
    // A check too shallow to trust offers no two stones.
    for (int32_t k = 0; k < checks && !stopped(); ++k) {
        const CellIndex five[5] = {stones[0], stones[1], stones[2], fourth, fifths[order[k]]};
        setRecord(five, 5);
        const Searched check = searchRecord(shareOf(deadline, checks - k), Settings.multiPv);
        const int32_t gap = std::abs(check.score - Swap2FiveEven);
        if (check.trusted && (chosen < 0 || gap < chosenGap)) chosen = order[k], chosenGap = gap;
    }
    if (chosen >= 0 && chosenGap <= Swap2FiveMargin)
        return Swap2Answer{false, 2, {fourth, fifths[chosen]}};
    return side;
}

// Five stones placed, White to move: the engine takes the side that stands
// better as its games from there come out, White by playing its stone, Black
// by swapping; on a search too shallow to trust it keeps White and places
// its stone, as after three stones.
Swap2Answer answerFive(const CellIndex* stones, int64_t deadline) {
    setRecord(stones, 5);
    const Searched five = searchRecord(shareOf(deadline, 1), Settings.multiPv);
    if (five.trusted && five.score < Swap2FiveEven) return Swap2Answer{true, 0, {}};
    return Swap2Answer{false, 1, {five.best}};
}

} // namespace

Swap2Answer decideSwap2(const CellIndex* stones, int32_t count) {
    const int64_t deadline = startDecision();
    Swap2Answer answer{};
    if (count == 0)
        answer = proposeOpening(deadline);
    else if (count == 3)
        answer = answerThree(stones, deadline);
    else
        answer = answerFive(stones, deadline);
    setRecord(stones, count);
    return answer;
}

int32_t scoreOpening(int32_t boardSize, int32_t whiteX, int32_t whiteY, int32_t blackX,
                     int32_t blackY, int32_t depth) {
    Record.boardSize = boardSize;
    const CellIndex stones[3] = {centreOffset(0, 0), centreOffset(whiteX, whiteY),
                                 centreOffset(blackX, blackY)};
    setRecord(stones, 3);
    resetKeysAndTable();
    BoardGrid grid;
    prepareSearchGrid(grid);
    // A timed search before may have left its soft stop raised, which would
    // end this one after its first iteration.
    StopHandshake.store(0);
    SearchAborted.store(0);
    SoftStop.store(0);
    driveSearch(grid, DriverOptions{false, depth, false});
    return LastDriverReport.threatWin != 0 ? WinScore : LastDriverReport.score;
}
