#include "AI/MoveRequest.h"

#include <algorithm>
#include <climits>

#include "AI/Evaluation.h"
#include "AI/PatternMap.h"
#include "AI/SearchControl.h"
#include "AI/SearchDriver.h"
#include "AI/SearchLines.h"
#include "protocol/Settings.h"

int64_t RequestArrivalMs = 0;
uint8_t BlockedPoints[MaxPoints] = {};
int32_t (*MoveSearch)(BoardGrid& grid) = searchDriver;

int32_t firstMoveBudget() {
    // Computed in 64 bits: a negative time limit from the manager must not
    // overflow when the safety margin is taken off.
    int64_t budget = int64_t(std::min(Settings.matchTime / 15, Settings.turnTimeout)) - 100;
    return static_cast<int32_t>(std::max<int64_t>(budget, INT32_MIN));
}

SearchWindow stoneWindow(const GameRecord& record, int32_t boardSize) {
    if (record.moveCount == 0) return SearchWindow{boardSize, 0, 0};

    // 1. Bounding box of every stone, both colours alike.
    int32_t minX = GridStride, maxX = -1, minY = GridStride, maxY = -1;
    for (int32_t k = 0; k < record.moveCount; ++k) {
        int32_t x = record.moves[k] % GridStride;
        int32_t y = record.moves[k] / GridStride;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }

    // 2. Four points of margin let the searches see every line through a stone,
    //    cut at the board's edge.
    int32_t lo[2] = {std::max(minX - 4, 0), std::max(minY - 4, 0)};
    int32_t hi[2] = {std::min(maxX + 4, boardSize - 1), std::min(maxY + 4, boardSize - 1)};

    // 3. Square it by growing the shorter side one point at a time, alternating
    //    ends so the stones stay near the middle; the step counter is shared by
    //    both sides, and only the shorter one ever grows.
    int32_t step = 0;
    while (hi[0] - lo[0] != hi[1] - lo[1]) {
        ++step;
        int32_t d = hi[0] - lo[0] < hi[1] - lo[1] ? 0 : 1;
        if (step % 2 == 1) {
            if (lo[d] > 0)
                --lo[d];
            else
                ++hi[d];
        } else {
            if (hi[d] < boardSize - 1)
                ++hi[d];
            else
                --lo[d];
        }
    }

    // 4. Rows follow x and columns follow y.
    return SearchWindow{hi[0] - lo[0] + 1, lo[0], lo[1]};
}

void prepareSearchGrid(BoardGrid& grid) {
    // 1. The window the searches work in.
    Window = Settings.wholeBoard != 0 ? SearchWindow{Record.boardSize, 0, 0}
                                      : stoneWindow(Record, Record.boardSize);

    // 2. An empty grid and empty per-move caches: the pattern map and the
    //    evaluation rebuild themselves from zero on every searched move. The
    //    whole grid starts at zero so that no cell outside the window holds an
    //    undefined value; the searches read only the n x n block.
    grid = BoardGrid{};
    clearPatternMap();
    clearEvaluation();

    // 3. Stones by record parity: even entries are the first player's.
    for (int32_t k = 0; k < Record.moveCount; ++k) {
        int32_t r = Record.moves[k] % GridStride - Window.xOffset;
        int32_t c = Record.moves[k] / GridStride - Window.yOffset;
        grid.cells[r * GridStride + c] = k % 2 == 0 ? 1 : -1;
    }
    grid.stoneCount = Record.moveCount;
}

namespace {

// The search's root keeps off blocked points; the answers made without it
// (the opening stone, the heuristic chooser's) take the nearest free point
// that is not blocked instead of a blocked one.
CellIndex keepOffBlocks(CellIndex answer) {
    if (BlockedPoints[answer] == 0) return answer;
    const int32_t size = Record.boardSize;
    bool taken[MaxPoints] = {};
    for (int32_t k = 0; k < Record.moveCount; ++k)
        taken[Record.moves[k]] = true;
    CellIndex best = answer;
    int32_t bestDistance = INT32_MAX;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const CellIndex p = x + GridStride * y;
            if (taken[p] || BlockedPoints[p] != 0) continue;
            const int32_t dx = x - answer % GridStride;
            const int32_t dy = y - answer / GridStride;
            if (dx * dx + dy * dy < bestDistance) {
                bestDistance = dx * dx + dy * dy;
                best = p;
            }
        }
    return best;
}

} // namespace

CellIndex computeMove() {
    // 1. Every request, the opening included, starts from the first budget.
    MoveBudget.store(firstMoveBudget());

    // 2. The opening stone needs no search.
    if (Record.moveCount == 0) return keepOffBlocks((Record.boardSize / 2) * (GridStride + 1));

    // 3. Window, caches and grid for this request.
    BoardGrid grid;
    prepareSearchGrid(grid);

    // 4. Search, then map the WindowIndex back to a board point.
    return keepOffBlocks(boardPointOf(MoveSearch(grid)));
}

CellIndex boardPointOf(WindowIndex m) {
    const int32_t n = Window.windowSize;
    return (Window.xOffset + m % n) + GridStride * (Window.yOffset + m / n);
}

CellIndex expectedReply() {
    if (Record.moveCount == 0) return ReplyUnknown;
    const SearchWindow saved = Window;
    // 1. The grid and window of the search that chose the answer: the
    //    table's keys are of that window's points.
    const CellIndex answer = Record.moves[--Record.moveCount];
    BoardGrid grid;
    prepareSearchGrid(grid);
    ++Record.moveCount;
    const int32_t n = Window.windowSize;
    const int32_t r = answer % GridStride - Window.xOffset;
    const int32_t c = answer / GridStride - Window.yOffset;

    // 2. The answer and the move the table holds after it; a line that ends
    //    in a five with either is a finished game.
    CellIndex reply = ReplyUnknown;
    if (r >= 0 && r < n && c >= 0 && c < n) {
        ExpectedLine line;
        readTableLine(grid, r + n * c, 2, line);
        if (line.fiveIn != 0)
            reply = GameOver;
        else if (line.length == 2)
            reply = boardPointOf(line.points[1]);
    }
    Window = saved;
    return reply;
}

bool ponderAfter(CellIndex reply, int32_t maxDepth, CellIndex& best) {
    // The grid of the request that a TURN with the expected reply makes, so
    // that what the ponder stores is found under that request's keys.
    const SearchWindow saved = Window;
    const bool withReply = reply >= 0;
    if (withReply) Record.moves[Record.moveCount++] = reply;
    BoardGrid grid;
    prepareSearchGrid(grid);
    if (withReply) --Record.moveCount;
    int32_t move = -1;
    const bool finished = ponderSearch(grid, maxDepth, move);
    best = ReplyUnknown;
    if (finished && move >= 0) {
        // The line of the move alone tells whether it makes a five.
        ExpectedLine line;
        readTableLine(grid, move, 1, line);
        best = line.fiveIn != 0 ? GameOver : boardPointOf(move);
    }
    Window = saved;
    return finished;
}
