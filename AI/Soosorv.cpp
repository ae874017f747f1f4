#include "AI/Soosorv.h"

#include <algorithm>
#include <cstdlib>

#include "AI/Forbidden.h"
#include "AI/ScoreScale.h"
#include "AI/SearchDriver.h"
#include "AI/SearchLines.h"
#include "AI/Swap2.h"
#include "protocol/Platform.h"
#include "protocol/Settings.h"

namespace {

int32_t pointX(CellIndex p) {
    return p % GridStride;
}

int32_t pointY(CellIndex p) {
    return p / GridStride;
}

// Returns the point turned by the symmetry (as transformOffset) about the
// centre of a board of the size; the doubled offsets keep the centre of an
// even board, which lies between points, on whole numbers.
CellIndex turnPoint(int32_t symmetry, CellIndex p, int32_t boardSize) {
    int32_t x = 2 * pointX(p) - (boardSize - 1);
    int32_t y = 2 * pointY(p) - (boardSize - 1);
    transformOffset(symmetry, x, y);
    return (x + boardSize - 1) / 2 + GridStride * ((y + boardSize - 1) / 2);
}

// Returns whether the symmetry maps each colour's stones onto themselves.
bool keepsStones(int32_t symmetry, const CellIndex* stones, int32_t count, int32_t boardSize) {
    for (int32_t k = 0; k < count; ++k) {
        const CellIndex turned = turnPoint(symmetry, stones[k], boardSize);
        bool found = false;
        for (int32_t j = k % 2; j < count && !found; j += 2)
            found = stones[j] == turned;
        if (!found) return false;
    }
    return true;
}

// The 26 canonical openings: White's stone next to the centre stone straight
// (0, 1) or diagonally (1, 1), Black's within two points of the centre, one
// of each pair that the mirror keeping the first two stones maps onto each
// other (13 for each White stone).
struct Canonical {
    int8_t whiteX, whiteY, blackX, blackY;
};

int32_t canonicalOpenings(Canonical* out) {
    int32_t count = 0;
    for (int32_t diagonal = 0; diagonal < 2; ++diagonal) {
        const int32_t wx = diagonal, wy = 1;
        for (int32_t bx = -2; bx <= 2; ++bx)
            for (int32_t by = -2; by <= 2; ++by) {
                if ((bx == 0 && by == 0) || (bx == wx && by == wy)) continue;
                // The mirror that keeps White's stone: x for the straight
                // one, the diagonal for the other.
                const int32_t mx = diagonal ? by : -bx, my = diagonal ? bx : by;
                if (mx < bx || (mx == bx && my < by)) continue;
                out[count++] = Canonical{static_cast<int8_t>(wx), static_cast<int8_t>(wy),
                                         static_cast<int8_t>(bx), static_cast<int8_t>(by)};
            }
    }
    return count;
}

bool inRecord(CellIndex p) {
    for (int32_t k = 0; k < Record.moveCount; ++k)
        if (Record.moves[k] == p) return true;
    return false;
}

// Black's fifth stones to offer after the four: the ranked moves best first,
// each one symmetrical to none kept before it and not forbidden, then, when
// the ranks run short, the empty points nearest the stones. Fills fifths and
// Black's scores of the ranked ones; returns how many of them were ranked
// (the rest come after every ranked one) and sets trusted when the ranking
// went deep enough to rest on.
int32_t chooseOffers(const CellIndex* four, int32_t offers, int64_t deadline, CellIndex* fifths,
                     int32_t* scores, bool& trusted) {
    // 1. Rank Black's moves.
    setRecord(four, 4);
    CellIndex ranked[MaxRanks];
    int32_t rankedScores[MaxRanks];
    const int32_t count = rankRecord(deadline, MaxRanks, ranked, rankedScores);
    const DriverReport& report = LastDriverReport;
    trusted = report.threatWin != 0 || report.depth >= Swap2TrustedDepth ||
              std::abs(report.score) >= DecidedScore;
    const int32_t boardSize = Record.boardSize;
    int32_t kept = 0;
    const auto acceptable = [&](CellIndex p) {
        if (inRecord(p) || forbiddenToBlack(four, 4, p)) return false;
        for (int32_t k = 0; k < kept; ++k)
            if (fifthsSymmetrical(four, fifths[k], p, boardSize)) return false;
        return true;
    };
    // 2. Black's best first: the weakest offer is then as strong as the
    //    ranks allow, a symmetrical copy being worth the same as its first.
    for (int32_t k = 0; k < count && kept < offers; ++k)
        if (acceptable(ranked[k])) scores[kept] = rankedScores[k], fifths[kept++] = ranked[k];
    const int32_t rankedKept = kept;
    // 3. The rest ring by ring around the stones, nearest the centre first
    //    within a ring.
    const int32_t centre = boardSize / 2;
    for (int32_t ring = 1; ring < boardSize && kept < offers; ++ring)
        for (int32_t d = 0; d < 2 * boardSize && kept < offers; ++d)
            for (int32_t y = 0; y < boardSize && kept < offers; ++y)
                for (int32_t x = 0; x < boardSize && kept < offers; ++x) {
                    if (std::abs(x - centre) + std::abs(y - centre) != d) continue;
                    int32_t near = boardSize;
                    for (int32_t k = 0; k < 4; ++k)
                        near = std::min(near, std::max(std::abs(x - pointX(four[k])),
                                                       std::abs(y - pointY(four[k]))));
                    const CellIndex p = x + GridStride * y;
                    if (near == ring && acceptable(p)) fifths[kept++] = p;
                }
    setRecord(four, 4);
    return rankedKept;
}

} // namespace

bool fifthsSymmetrical(const CellIndex* four, CellIndex a, CellIndex b, int32_t boardSize) {
    for (int32_t symmetry = 0; symmetry < 8; ++symmetry)
        if (turnPoint(symmetry, a, boardSize) == b && keepsStones(symmetry, four, 4, boardSize))
            return true;
    return false;
}

bool forbiddenToBlack(const CellIndex* stones, int32_t count, CellIndex p) {
    if (Settings.renju == 0) return false;
    const int32_t boardSize = Record.boardSize;
    static int32_t cells[GridStride * GridStride];
    std::fill(cells, cells + boardSize * boardSize, 0);
    for (int32_t k = 0; k < count; ++k)
        cells[pointX(stones[k]) + boardSize * pointY(stones[k])] = k % 2 == 0 ? 1 : 2;
    loadRenjuBoard(cells, boardSize);
    return isForbidden(pointX(p), pointY(p)) != 0;
}

void proposeSoosorvOpening(CellIndex stones[3]) {
    const int64_t deadline = startDecision();
    Canonical openings[26];
    const int32_t count = canonicalOpenings(openings);
    const int32_t centre = Record.boardSize / 2;
    const auto at = [&](int32_t dx, int32_t dy) {
        return centre + dx + GridStride * (centre + dy);
    };
    // A few openings, each turned at random, searched in turn, White to move;
    // the one closest to even is proposed. One the search could not reach
    // stands only when none was searched deep enough.
    constexpr int32_t Tries = 3;
    int32_t bestGap = WinScore + 2;
    for (int32_t t = 0; t < Tries; ++t) {
        const Canonical& o = openings[proposalRandom() % static_cast<uint64_t>(count)];
        const int32_t symmetry = static_cast<int32_t>(proposalRandom() % 8);
        int32_t wx = o.whiteX, wy = o.whiteY, bx = o.blackX, by = o.blackY;
        transformOffset(symmetry, wx, wy);
        transformOffset(symmetry, bx, by);
        const CellIndex tried[3] = {at(0, 0), at(wx, wy), at(bx, by)};
        int32_t gap = WinScore + 1;
        if (!decisionStopped() && deadline - tickMs() >= 30 * (Tries - t)) {
            setRecord(tried, 3);
            const Searched searched = searchRecord(shareOf(deadline, Tries - t), Settings.multiPv);
            if (searched.trusted) gap = std::abs(searched.score);
        }
        if (gap < bestGap) bestGap = gap, std::copy(tried, tried + 3, stones);
    }
    setRecord(stones, 3);
}

bool soosorvTakesBlack(const CellIndex* three) {
    const int64_t deadline = startDecision();
    setRecord(three, 3);
    const Searched searched = searchRecord(shareOf(deadline, 1), Settings.multiPv);
    setRecord(three, 3);
    return searched.trusted && searched.score < -SoosorvSwapMargin;
}

CellIndex soosorvFourth(const CellIndex* three, int32_t& offers) {
    // White's best stone, then Black's score after it; a search of the four
    // stones too shallow to trust leaves the first search's reading of it.
    const int64_t deadline = startDecision();
    setRecord(three, 3);
    const Searched white = searchRecord(shareOf(deadline, 2), Settings.multiPv);
    const CellIndex four[4] = {three[0], three[1], three[2], white.best};
    int32_t black = -white.score;
    if (!decisionStopped()) {
        setRecord(four, 4);
        const Searched searched = searchRecord(shareOf(deadline, 1), Settings.multiPv);
        if (searched.trusted || !white.trusted) black = searched.score;
    }
    const int32_t steps = black + SoosorvSwapMargin;
    offers = steps < 0 ? 1 : std::min(1 + steps / SoosorvOfferStep, SoosorvMaxOffers);
    setRecord(four, 4);
    return white.best;
}

bool soosorvTakesWhite(const CellIndex* four, int32_t offers) {
    // White keeps Black's weakest offer; one the ranking did not reach reads
    // below every ranked one. A ranking too shallow to trust keeps Black's
    // side, as a search too shallow keeps the side in swap2.
    const int64_t deadline = startDecision();
    CellIndex fifths[SoosorvMaxOffers];
    int32_t scores[SoosorvMaxOffers];
    bool trusted = false;
    const int32_t ranked = chooseOffers(four, offers, deadline, fifths, scores, trusted);
    if (!trusted) return false;
    return ranked < offers || scores[offers - 1] < SoosorvKeepBlack;
}

void soosorvOffers(const CellIndex* four, int32_t offers, CellIndex* fifths) {
    const int64_t deadline = startDecision();
    int32_t scores[SoosorvMaxOffers];
    bool trusted = false;
    chooseOffers(four, offers, deadline, fifths, scores, trusted);
}

CellIndex soosorvKeep(const CellIndex* four, const CellIndex* fifths, int32_t count) {
    // Each offer searched in turn, White to move; the best trusted score
    // wins, or the best of all when none went deep enough.
    const int64_t deadline = startDecision();
    int32_t kept = 0, keptScore = 0;
    bool keptTrusted = false;
    for (int32_t k = 0; k < count && !decisionStopped(); ++k) {
        const CellIndex five[5] = {four[0], four[1], four[2], four[3], fifths[k]};
        setRecord(five, 5);
        const Searched searched = searchRecord(shareOf(deadline, count - k), Settings.multiPv);
        const bool better = k == 0 || (searched.trusted && !keptTrusted) ||
                            (searched.trusted == keptTrusted && searched.score > keptScore);
        if (better) kept = k, keptScore = searched.score, keptTrusted = searched.trusted;
    }
    const CellIndex five[5] = {four[0], four[1], four[2], four[3], fifths[kept]};
    setRecord(five, 5);
    return fifths[kept];
}
