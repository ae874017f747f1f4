// The alpha-beta search: fail-soft negamax with a fractional depth, a pass
// search at every interior node, a logarithmic depth cost per move, a late-move
// counter carried down the path, and a transposition table whose depth field is
// an absolute horizon in moves of the game.
#include "AI/AIx.h"

#include <cmath>
#include <cstdlib>

#include "AI/Evaluation.h"
#include "AI/MoveRequest.h"
#include "AI/PatternMap.h"
#include "AI/SearchControl.h"
#include "AI/ThreeDefence.h"
#include "AI/TransTable.h"

namespace {

constexpr int32_t HashMoveKey = 100;
constexpr int32_t FiveBandLow = 500000;
constexpr int32_t FiveBandSpan = 49499999;
constexpr int32_t CandidateKeyShift = 300000000;
constexpr int32_t TacticalLow = 1500;
constexpr int32_t TacticalHigh = 6499;
// Far below any ordering value, so that no penalty or bonus of the candidate
// list can bring an excluded root move back.
constexpr int32_t ExcludedOrdering = -1000000000;

// A line of passes can keep a horizon inside the tactical band forever (the
// same stones are judged for alternating sides); the chain is cut here so the
// stack cannot run out.  A real chain ends after a few links.
constexpr int32_t MaxHorizonChain = 48;
SEARCH_THREAD int32_t HorizonChain = 0;

// The candidates of a node in scan order; the move loop takes them best first.
// A rank is key * RankUnit + point: the move order, higher key first and the
// later point first among equal keys, in one comparison.
constexpr int64_t RankUnit = int64_t(1) << 32;
struct CandidateList {
    int64_t rank[MaxPoints];
    int32_t count;
};

inline void finish(SearchResult& result, int32_t score, int32_t move) {
    result.score = static_cast<int16_t>(score);
    result.move = static_cast<int16_t>(move);
}

// Returns the absolute horizon of a node searched to the given remaining depth.
inline int32_t horizonOf(double depth) {
    return static_cast<int32_t>(std::trunc(static_cast<double>(Record.moveCount) + depth +
                                           static_cast<double>(CurrentPly)));
}

// Returns the child's candidate width.
inline int32_t childWidth(int32_t width) {
    int32_t w = width * WidthNumerator / WidthDenominator + 1;
    return w < width ? w : width;
}

// Appends a candidate.
inline void addCandidate(CandidateList& list, int32_t key, int32_t point) {
    list.rank[list.count] = static_cast<int64_t>(key) * RankUnit + point;
    ++list.count;
}

// Moves the best candidate of slots j and after into slot j and returns its
// point. Most nodes end after a few moves, so taking the next best on demand
// costs less than sorting the list.
inline int32_t takeBest(CandidateList& list, int32_t j) {
    int32_t best = j;
    for (int32_t k = j + 1; k < list.count; ++k) {
        if (list.rank[k] > list.rank[best]) best = k;
    }
    const int64_t rank = list.rank[best];
    list.rank[best] = list.rank[j];
    list.rank[j] = rank;
    return static_cast<int32_t>(rank & (RankUnit - 1));
}

// Returns the first marked root point in row order, as a WindowIndex.
int32_t singleAllowedMove(int32_t n) {
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            if (AllowedMoves[r * GridStride + c] != 0) return r + n * c;
    return -1;
}

} // namespace

void alphaBeta(BoardGrid& board, SearchResult& result, int32_t width, double depth, int32_t alpha,
               int32_t beta, int32_t rootSide, int32_t isRoot, int32_t lateMoveCount) {
    const int32_t n = Window.windowSize;
    const int32_t own = sideToMove(board);
    const int32_t opp = -own;
    // A root that ranks a further move: the table's entry for the root is the
    // value of all of its moves, ranked ones included.
    const bool rankRoot = isRoot != 0 && RankSearch != 0;

    // 1. A stop from the timer ends every node at once.
    if (stopRequested()) {
        finish(result, 0, -1);
        return;
    }

    // 2. Count the node and empty the candidate list. A root may get a grid
    //    changed outside the search: the caches then compare the whole window once.
    ++NodeCount;
    if (isRoot != 0) {
        TouchedForMap.all = true;
        TouchedForEvaluation.all = true;
    }
    CandidateList list;
    list.count = 0;

    // 3. The table answers at once when its horizon reaches ours; otherwise its
    //    move is tried first. The pass search's slot is loaded meanwhile.
    if (depth > 0) prefetchSlot(PositionKey ^ zobristKey(board.stoneCount % 2, PassKeyIndex));
    const int32_t need = horizonOf(depth);
    int32_t bestScore = NoCandidateScore;
    int32_t bestMove = -1;
    int32_t hashMove = -1;
    const TTEntry entry = probeTable();
    if (entry.key == PositionKey && !rankRoot) {
        if (static_cast<int32_t>(entry.horizon) < need) {
            hashMove = entry.move;
        } else if (entry.bound == Exact) {
            finish(result, entry.score, entry.move);
            return;
        } else if (entry.bound == UpperBound) {
            if (entry.score <= alpha) {
                finish(result, entry.score, -1);
                return;
            }
            hashMove = entry.move;
            if (!isRoot && entry.score + 1 < beta) beta = entry.score + 1;
        } else if (entry.bound == LowerBound) {
            if (entry.score >= beta) {
                finish(result, entry.score, -1);
                return;
            }
            hashMove = entry.move;
        } else {
            hashMove = entry.move;
        }
    }

    // 4. At the horizon the position is judged statically; a tactically unclear
    //    judgement is searched again to depth 2.
    if (depth <= 0) {
        const int32_t lastMover = board.stoneCount % 2 != 0 ? 1 : -1;
        const double e = staticEvaluationTouched(board, lastMover, rootSide);
        int32_t v = static_cast<int32_t>(-e);
        const int32_t magnitude = std::abs(v);
        if (magnitude >= TacticalLow && magnitude <= TacticalHigh &&
            HorizonChain < MaxHorizonChain) {
            ++HorizonChain;
            alphaBeta(board, result, width, 2.0, alpha, beta, rootSide, 0, lateMoveCount);
            --HorizonChain;
            return;
        }
        if (v >= DecidedScore) v = WinScore - CurrentPly;
        if (v <= -DecidedScore) v = CurrentPly - WinScore;
        storeEntry(Exact, v, -1, Record.moveCount + CurrentPly);
        finish(result, v, -1);
        return;
    }

    // 5. Pass search: if doing nothing already holds beta, the node is cut.
    const int32_t wChild = childWidth(width);
    {
        const uint64_t passKey = zobristKey(board.stoneCount % 2, PassKeyIndex);
        ++CurrentPly;
        PositionKey ^= passKey;
        ++board.stoneCount;
        SearchResult child;
        alphaBeta(board, child, wChild, depth - 3.0, -beta, -alpha, 1 - rootSide, 0, lateMoveCount);
        --CurrentPly;
        --board.stoneCount;
        PositionKey ^= passKey;
        if (SearchAborted.load(std::memory_order_relaxed) != 0) {
            if (isRoot)
                result = BestResult;
            else
                finish(result, -WinScore, -1);
            return;
        }
        const int32_t s = -child.score;
        if (s >= beta) {
            if (!rankRoot) storeEntry(LowerBound, s, -1, horizonOf(depth));
            finish(result, s, -1);
            return;
        }
    }

    // 6. Bring the pattern map to this position and copy what the node needs,
    //    since every child overwrites the shared map.
    updatePatternMapTouched(board);
    int32_t ordering[400];
    int32_t level[400];
    for (int32_t m = 0; m < n * n; ++m) {
        ordering[m] = 0;
        level[m] = 0;
    }

    // 7. Candidate scan: threats of both sides decide how forced the node is.
    const int32_t ownIndex = colourIndex(own);
    const int32_t oppIndex = colourIndex(opp);
    int32_t maxOwn = 0;
    int32_t maxOpp = 0;
    int32_t urgent = 0;
    int32_t threatPoint = -1;
    // The scans go column by column, so that the WindowIndex m = r + n * c
    // just counts up in its usual order without a division per point.
    for (int32_t c = 0, m = 0; c < n; ++c) {
        for (int32_t r = 0; r < n; ++r, ++m) {
            const int32_t cell = r * GridStride + c;
            if (board.cells[cell] != 0) continue;
            ordering[m] = Patterns.orderingValue[ownIndex][cell];
            const int32_t ownLevel = Patterns.threatLevel[ownIndex][cell];
            const int32_t oppLevel = Patterns.threatLevel[oppIndex][cell];
            if (ordering[m] <= 0) {
                if (oppLevel > maxOpp) maxOpp = oppLevel;
                continue;
            }
            if (oppLevel == 6 || ownLevel >= 5)
                ++urgent;
            else if (oppLevel == 5)
                threatPoint = m;
            level[m] = ownLevel;
            if (ownLevel > maxOwn) maxOwn = ownLevel;
            if (oppLevel > maxOpp) maxOpp = oppLevel;
        }
    }
    const bool winNow = maxOwn == 6 || (maxOwn == 5 && maxOpp <= 5);

    // 8. Against an open-four threat the points that stop its three come first.
    if (urgent == 0 && threatPoint >= 0) {
        const DefencePoints defence = findThreeDefences(board, threatPoint, opp);
        for (int32_t k = 0; k < defence.count; ++k)
            ordering[defence.point[k]] += 10000;
    }

    // 9. Candidate list; a point completing a five ends the node as won. A
    //    ranking root leaves out the moves excluded from it, marked here once
    //    rather than tested at every point of every node.
    if (rankRoot) {
        for (int32_t m = 0; m < n * n; ++m)
            if (RootExcluded[(m % n) * GridStride + m / n] != 0) ordering[m] = ExcludedOrdering;
    }
    for (int32_t c = 0, m = 0; c < n; ++c) {
        for (int32_t r = 0; r < n; ++r, ++m) {
            const int32_t cell = r * GridStride + c;
            if (board.cells[cell] != 0) continue;
            int32_t a = ordering[m];
            if (isRoot && AllowedMoves[cell] == 0) a -= 5000;
            if (threatPoint >= 0) {
                a -= 5000;
                if (level[m] >= 4) a += 8000;
            }
            if (a <= 0) continue;
            int32_t key;
            if (m == hashMove) {
                key = HashMoveKey;
            } else if (a >= FiveBandLow && a - FiveBandLow <= FiveBandSpan) {
                if (SoftStop.load(std::memory_order_relaxed) == 0 && CurrentPly <= 4 && !rankRoot)
                    storeEntry(Exact, WinScore - CurrentPly, m, horizonOf(depth));
                finish(result, WinScore - CurrentPly, m);
                return;
            } else {
                key = a - CandidateKeyShift;
            }
            addCandidate(list, key, m);
        }
    }

    // 10. Wins, forced replies, the root's filter and empty lists before any
    //     move. Only the best `width` candidates are searched.
    int32_t count = list.count < width ? list.count : width;
    if (count < 0) count = 0;
    int32_t nextMove = count > 0 ? takeBest(list, 0) : -1;
    // A ranking root may owe the win to a move it leaves out: its moves are
    // searched instead, each for its own value.
    if (winNow && !rankRoot) {
        finish(result, WinScore, nextMove);
        return;
    }
    if (urgent > 0 && count > 1) count = 1;
    if (isRoot && !rankRoot) {
        if (AllowedCount <= 0) {
            SearchAborted.store(1, std::memory_order_relaxed);
            finish(result, -WinScore, -1);
            return;
        }
        if (AllowedCount == 1) {
            SearchAborted.store(1, std::memory_order_relaxed);
            finish(result, BestResult.score, singleAllowedMove(n));
            return;
        }
    }
    if (count == 0) {
        if (!rankRoot) storeEntry(UpperBound, NoCandidateScore, -1, horizonOf(depth));
        finish(result, NoCandidateScore, -1);
        return;
    }

    // 11. Each move costs more depth the wider the node is.
    const double base = 0.4 + 0.6 * std::log(static_cast<double>(count)) /
                                  std::log(static_cast<double>(ReferenceWidth));

    // 12. Move loop with principal-variation searches and late-move extras.
    int32_t bound = UpperBound;
    bool pvFound = false;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t m = nextMove;
        const int32_t cell = (m % n) * GridStride + m / n;

        // 12.1 Make the move, telling the caches its cell; the next move is
        //      chosen now so that its slot loads while this one is searched.
        const uint64_t moveKey = zobristKey(board.stoneCount % 2, m);
        if (j + 1 < count) {
            nextMove = takeBest(list, j + 1);
            prefetchSlot(PositionKey ^ zobristKey(board.stoneCount % 2, nextMove));
        }
        ++CurrentPly;
        if (CurrentPly > DeepestPly) DeepestPly = CurrentPly;
        PositionKey ^= moveKey;
        board.cells[cell] = own;
        touchCell(cell);
        ++board.stoneCount;

        // 12.2 Late moves pay extra plies, carried down the path.
        int32_t extra = lateMoveExtra(lateMoveCount, j);
        double reduction = base + static_cast<double>(extra);

        // 12.3 The engine's own forcing moves are worth a little on its side.
        const int32_t f = (level[m] == 4 ? 3 : level[m] == 3 ? 2 : 0) * rootSide;

        // 12.4 Search the move; a reduced move that looks good is searched again.
        int32_t s;
        for (;;) {
            SearchResult child;
            const double childDepth = depth - reduction;
            if (!pvFound) {
                alphaBeta(board, child, wChild, childDepth, -(beta + f), -(alpha + f), 1 - rootSide,
                          0, lateMoveCount);
                s = -child.score - f;
            } else {
                alphaBeta(board, child, wChild, childDepth, -alpha - 1 - f, -(alpha + f),
                          1 - rootSide, 0, lateMoveCount);
                s = -child.score - f;
                if (s > alpha && s < beta) {
                    alphaBeta(board, child, wChild, childDepth, -(beta + f), -(alpha + f),
                              1 - rootSide, 0, lateMoveCount);
                    s = -child.score - f;
                }
            }
            if (s > alpha && s > bestScore && extra > 0) {
                reduction = reduction - static_cast<double>(extra);
                extra = 0;
                continue;
            }
            break;
        }

        // 12.5 Undo the move; the caches may have caught up with it meanwhile.
        board.cells[cell] = 0;
        touchCell(cell);
        --board.stoneCount;
        --CurrentPly;
        PositionKey ^= moveKey;

        // 12.6 An interrupted move is not used; the root still answers.
        if (SearchAborted.load(std::memory_order_relaxed) != 0) {
            if (!isRoot)
                finish(result, -WinScore, -1);
            else if (j == 0)
                result = BestResult;
            else if (bestScore > -DecidedScore)
                finish(result, bestScore, bestMove);
            else
                finish(result, -WinScore, m);
            return;
        }

        // 12.7 Keep the best value; a move that raises alpha becomes the node's move.
        if (s > bestScore) bestScore = s;
        if (s > alpha) {
            bestMove = m;
            alpha = s;
            bound = Exact;
            pvFound = true;
        }

        // 12.8 A decided win or a cut ends the loop.
        if (s >= DecidedScore) break;
        if (alpha >= beta) {
            bound = LowerBound;
            break;
        }
    }

    // 13. Store and answer the best value found, unclipped.
    if (!rankRoot) storeEntry(bound, bestScore, bestMove, horizonOf(depth));
    finish(result, bestScore, bestMove);
}
