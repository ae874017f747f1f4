// The search driver and its timer thread.
#include "AI/SearchDriver.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "AI/AIx.h"
#include "AI/Evaluation.h"
#include "AI/Forbidden.h"
#include "AI/Heuristic.h"
#include "AI/MoveRequest.h"
#include "AI/PatternMap.h"
#include "AI/SearchControl.h"
#include "AI/ThreatLines.h"
#include "AI/ThreatSearch.h"
#include "AI/TransTable.h"
#include "protocol/Output.h"
#include "protocol/Platform.h"
#include "protocol/Settings.h"

DriverReport LastDriverReport = {0, 0, 0, 0, 0};
DriverIterations LastDriverIterations = {};
DriverLines LastDriverLines = {};
bool (*ManagerStop)(bool searchStarts) = nullptr;
bool (*PonderStop)() = nullptr;
DecisionSearch CurrentDecisionSearch = {0, 1};
std::atomic<bool> ManagerStopped{false};
IterationWatch CurrentWatch = {0, nullptr};

namespace {

constexpr int32_t RootWidth = 60;
constexpr int32_t OpponentThreatDepth = 7;

// Tick value from which the move's clock runs, written by the request before
// it wakes the timer; the timer only reads it, so the time the timer takes to
// wake up is on the clock too.
std::atomic<int64_t> TimerStart{0};

// Set by the request before it wakes the timer for a ponder search, which
// has no budget and ends on any input instead of a STOP.
std::atomic<bool> TimerPonders{false};

void sleepOneMs() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Returns the budget for a settled (divisor 15) or unsettled (divisor 7) search,
// min(matchTime / divisor, turnTimeout) - 100. Taken in 64 bits and held at the
// 32-bit floor exactly as the request's first budget, so that a huge negative
// limit from the manager neither wraps nor makes the two disagree.
int32_t budgetFor(int32_t divisor) {
    // A decision's search keeps to its deadline, settled or not.
    if (CurrentDecisionSearch.deadlineMs > 0)
        return static_cast<int32_t>(
            std::max<int64_t>(CurrentDecisionSearch.deadlineMs - TimerStart.load(), 1));
    const int64_t budget =
        int64_t(std::min(Settings.matchTime / divisor, Settings.turnTimeout)) - 100;
    return static_cast<int32_t>(std::max<int64_t>(budget, INT32_MIN));
}

// One timer thread serves every move of the process. Starting a thread for
// each move costs the move 3 to 30 ms under Wine (a few tens of microseconds
// on Linux), time the search would lose. The thread waits here between moves;
// the wake-up state is never destroyed, so a timer still waiting when the
// process exits touches nothing that is gone.
struct TimerWakeUp {
    std::mutex lock;
    std::condition_variable moveStarted;
    int64_t movesStarted = 0; // guarded by lock
};
TimerWakeUp& timerWakeUp() {
    static TimerWakeUp* const wakeUp = new TimerWakeUp;
    return *wakeUp;
}
bool TimerThreadStarted = false; // the request's thread only

// Raises SoftStop after a third of the budget and ends the searches at the
// full budget or at the manager's STOP, then tells the request it has ended.
void timeOneMove() {
    const bool ponders = TimerPonders.load();
    for (bool first = true;; first = false) {
        sleepOneMs();
        if (StopHandshake.load() != 0) break;
        if (ponders) {
            if (PonderStop == nullptr || PonderStop()) break;
            continue;
        }
        // The manager's STOP ends the searches as the full budget does.
        if (ManagerStop != nullptr && ManagerStop(first)) {
            ManagerStopped.store(true);
            break;
        }
        const int64_t elapsed = tickMs() - TimerStart.load();
        const int32_t budget = MoveBudget.load();
        if (elapsed >= budget) break;
        if (elapsed >= budget / 3) SoftStop.store(1);
    }
    StopHandshake.store(2);
}

void* timerThread(void*) {
    TimerWakeUp& wakeUp = timerWakeUp();
    int64_t movesTimed = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(wakeUp.lock);
            wakeUp.moveStarted.wait(hold, [&] { return wakeUp.movesStarted != movesTimed; });
            movesTimed = wakeUp.movesStarted;
        }
        timeOneMove();
    }
    return nullptr;
}

// Starts the timer thread once for the process; returns whether it runs.
bool createTimerThread() {
    if (TimerThreadStarted) return true;
    pthread_t timer;
    if (pthread_create(&timer, nullptr, timerThread, nullptr) != 0) return false;
    pthread_detach(timer);
    TimerThreadStarted = true;
    return true;
}

// Starts the timer on the current move (the thread itself if no new game has
// started it); returns false when the thread cannot be started.
bool startTimer() {
    if (!createTimerThread()) return false;
    TimerWakeUp& wakeUp = timerWakeUp();
    {
        std::lock_guard<std::mutex> hold(wakeUp.lock);
        ++wakeUp.movesStarted;
    }
    wakeUp.moveStarted.notify_one();
    return true;
}

// Helper threads of a parallel search: they search the same root as the main
// thread, each on its own grid and caches, and share only the table, where
// what one stores the others read. Started when a search first asks for them
// and kept for the process (a thread start costs milliseconds under Wine);
// between searches they wait here. The state is never destroyed, so a helper
// still waiting when the process exits touches nothing that is gone.
struct HelperPool {
    std::mutex lock;
    std::condition_variable searchStarted;
    std::condition_variable helperDone;
    int64_t searchesStarted = 0; // guarded by lock, as is everything below
    int32_t helpersWanted = 0;   // helpers 1..helpersWanted join the current search
    int32_t running = 0;         // helpers of the current search not yet done
    int64_t nodes = 0;           // the helpers' nodes of the current search
    BoardGrid root;              // the root position of the current search
    int32_t started = 0;         // threads created so far (request thread only)
};
HelperPool& helperPool() {
    static HelperPool* const pool = new HelperPool;
    return *pool;
}

// The helpers' stacks: as deep as the main thread's may go.
constexpr size_t HelperStackBytes = size_t(16) << 20;

// One helper's search: iterative deepening on the root until the main search
// ends it. Odd helpers search one iteration ahead of the even ones, so that
// the table holds deeper results sooner and the threads spread over more
// of the tree than the same iterations run side by side.
int64_t helperSearch(BoardGrid& grid, int32_t id) {
    SearchAborted.store(0);
    NodeCount = 0;
    CurrentPly = 0;
    DeepestPly = 0;
    BestResult = SearchResult{0, 0};
    clearPatternMap();
    clearEvaluation();
    PositionKey = computeRootKey(grid);
    for (int32_t d = 1 + id % 2; d <= IterationLimit + 1; ++d) {
        SearchResult iteration;
        alphaBeta(grid, iteration, RootWidth, static_cast<double>(d), -WinScore, WinScore, 1, 1, 0);
        if (SearchAborted.load() != 0) break;
        BestResult = iteration;
        if (iteration.score >= DecidedScore || iteration.score <= -DecidedScore) break;
    }
    return NodeCount;
}

void* helperThread(void* argument) {
    const int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(argument));
    HelperPool& pool = helperPool();
    int64_t searchesSeen = 0;
    BoardGrid grid;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(pool.lock);
            pool.searchStarted.wait(hold, [&] { return pool.searchesStarted != searchesSeen; });
            searchesSeen = pool.searchesStarted;
            if (id > pool.helpersWanted) continue;
            grid = pool.root;
        }
        const int64_t nodes = helperSearch(grid, id);
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            pool.nodes += nodes;
            --pool.running;
        }
        pool.helperDone.notify_all();
    }
    return nullptr;
}

// Creates helper threads up to count, which then wait for a search; returns
// how many there are, fewer when threads cannot be started.
int32_t createHelpers(int32_t count) {
    HelperPool& pool = helperPool();
    while (pool.started < count) {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) break;
        pthread_attr_setstacksize(&attributes, HelperStackBytes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        const int started =
            pthread_create(&thread, &attributes, helperThread,
                           reinterpret_cast<void*>(static_cast<intptr_t>(pool.started + 1)));
        pthread_attr_destroy(&attributes);
        if (started != 0) break;
        ++pool.started;
    }
    return pool.started;
}

// Sets helpers 1..count searching the grid (the root, its allowed moves and
// the search parameters are final by now); returns how many run, fewer when
// threads cannot be started.
int32_t startHelpers(const BoardGrid& grid, int32_t count) {
    HelperPool& pool = helperPool();
    if (count > createHelpers(count)) count = pool.started;
    if (count <= 0) return 0;
    HelpersStop.store(0);
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.root = grid;
        pool.helpersWanted = count;
        pool.running = count;
        pool.nodes = 0;
        ++pool.searchesStarted;
    }
    pool.searchStarted.notify_all();
    return count;
}

// Ends the helpers' search and waits until every one is done with it;
// returns their nodes.
int64_t stopHelpers() {
    HelperPool& pool = helperPool();
    HelpersStop.store(1);
    int64_t nodes;
    {
        std::unique_lock<std::mutex> hold(pool.lock);
        pool.helperDone.wait(hold, [&] { return pool.running == 0; });
        nodes = pool.nodes;
    }
    HelpersStop.store(0);
    return nodes;
}

// Marks in AllowedMoves the empty points after which the opponent has no
// forced win (all of them when he has none now).
void defensiveFilter(BoardGrid& grid, int32_t side, int32_t opponentWin) {
    const int32_t n = Window.windowSize;
    std::fill(AllowedMoves, AllowedMoves + 400, 0);
    AllowedCount = 0;
    for (int32_t i = 0; i < n * n; ++i) {
        const int32_t cell = (i % n) * GridStride + i / n;
        if (grid.cells[cell] != 0) continue;
        if (opponentWin < n * n) {
            grid.cells[cell] = side;
            ++grid.stoneCount;
            const int32_t t = threatSearch(grid, 1, -side, OpponentThreatDepth);
            grid.cells[cell] = 0;
            --grid.stoneCount;
            if (t < n * n) continue;
        }
        AllowedMoves[cell] = 1;
        ++AllowedCount;
    }
}

// Returns whether the window point m is one the engine must not answer with.
bool isBlocked(int32_t m) {
    return BlockedPoints[boardPointOf(m)] != 0;
}

// Takes the blocked empty points of the window out of AllowedMoves; returns
// whether there was one, and the root must then keep off them.
bool dropBlockedPoints(const BoardGrid& grid) {
    const int32_t n = Window.windowSize;
    bool any = false;
    for (int32_t m = 0; m < n * n; ++m) {
        const int32_t cell = (m % n) * GridStride + m / n;
        if (grid.cells[cell] != 0 || !isBlocked(m)) continue;
        any = true;
        if (AllowedMoves[cell] == 0) continue;
        AllowedMoves[cell] = 0;
        --AllowedCount;
    }
    return any;
}

// One ranked root move of an iteration, with what its report shows.
struct RankedMove {
    int32_t score; // the search's, by which the ranks are ordered
    int32_t move;
    int64_t nodes;
    int32_t ms;
    ExpectedLine line;
    int32_t reported; // the score the report gives, see settleRank
};

// Below the scale of losses: a root whose every move loses still names the
// one that loses last, a four's forcing offset and a move into a position
// without candidates (the search's -10001) included.
constexpr int32_t LostAlpha = -WinScore - 16;

// Fills the line expected after the root move of an iteration: the table's
// line, and for a decided score the forced win by fours that may follow
// where the table's line ends before the five, when it is the winner's turn.
void expectedLine(BoardGrid& grid, int32_t move, int32_t score, ExpectedLine& line) {
    readTableLine(grid, move, std::max<int32_t>(DeepestPly, 1), line);
    const bool rootWins = score >= DecidedScore;
    if ((rootWins || score <= -DecidedScore) && line.fiveIn == 0 &&
        (line.length % 2 == 0) == rootWins)
        appendForcedWin(grid, line);
}

// Returns whether Black, to move under Renju, may not play the point (grid layout).
bool forbiddenForBlack(const BoardGrid& grid, int32_t cell) {
    if (Settings.renju == 0 || sideToMove(grid) != 1 || grid.cells[cell] != 0) return false;
    buildThreatLines(grid);
    placeThreatStone(cell / GridStride, cell % GridStride, 1);
    const bool forbidden = isForbidden(cell / GridStride, cell % GridStride) != 0;
    removeThreatStone(cell / GridStride, cell % GridStride);
    return forbidden;
}

// Returns whether, after the first `plies` moves of the line, no side can
// make a five any more.
bool lineDraws(BoardGrid& grid, const ExpectedLine& line, int32_t plies) {
    const int32_t n = Window.windowSize;
    for (int32_t k = 0; k < plies; ++k) {
        const int32_t m = line.points[k];
        grid.cells[(m % n) * GridStride + m / n] = sideToMove(grid);
        ++grid.stoneCount;
    }
    const bool drawn = !fiveStillPossible(grid);
    for (int32_t k = plies - 1; k >= 0; --k) {
        const int32_t m = line.points[k];
        grid.cells[(m % n) * GridStride + m / n] = 0;
        --grid.stoneCount;
    }
    return drawn;
}

// Fills the rank's line and the score its report gives. The search's score
// holds only the length it saw: a position judged won at the horizon counts
// as a five one ply later, and one won by an open four or a five on the
// board counts no plies at all. Where the line goes on to the winner's five,
// that five is where the game is decided, and the score is counted from it
// (10000 less the plies before the five's move). A move after which no side
// can make a five any more draws, whatever the search made of the position
// (without candidates it scores 10001, beyond every win).
void settleRank(BoardGrid& grid, RankedMove& rank) {
    expectedLine(grid, rank.move, rank.score, rank.line);
    rank.reported = rank.score;
    const bool wins = rank.score >= DecidedScore, loses = rank.score <= -DecidedScore;
    if (((wins && rank.line.fiveIn <= 0) || (loses && rank.line.fiveIn >= 0)) &&
        !extendDecidedLine(grid, rank.line, wins)) {
        // The table's line does not reach the decided side's five, nor does
        // what the table holds beyond it (the line ends where the search
        // judged a node won without its move, or follows an older entry):
        // the move and the winner's forced win by fours after it, where
        // there is one, show it instead.
        ExpectedLine forced = {};
        forced.length = 1;
        forced.points[0] = static_cast<int16_t>(rank.move);
        if (loses && appendForcedWin(grid, forced) && forced.fiveIn < 0) rank.line = forced;
    }
    const int32_t five = rank.line.fiveIn;
    // A score beyond the scale comes from a position without candidates met
    // along the line (or a four's forcing offset on a lost move): where no
    // five can be made after the move, or at the line's end, it is a draw.
    const bool beyond = rank.score > WinScore || rank.score < -WinScore;
    if (five == 0 && (lineDraws(grid, rank.line, 1) ||
                      (beyond && lineDraws(grid, rank.line, rank.line.length)))) {
        rank.reported = 0;
        rank.line.draw = 1;
    } else if (five > 0 && wins) {
        rank.reported = WinScore + 2 - 2 * five;
    } else if (five < 0 && loses) {
        rank.reported = -2 * five - WinScore - 1;
    } else if (rank.score > WinScore) {
        // The opponent had no candidate, which is no win while a five can
        // still be made (a three he blocks next): the search holds no value.
        rank.reported = 0;
    } else if (wins || loses) {
        // No five to count from: the score's length is that of a position
        // judged won at the horizon. It is reported as the search itself
        // reports a position won without its length: flat.
        rank.reported = wins ? WinScore : -WinScore;
    }
}

// Keeps a reported line for the bench and writes it to the manager when asked.
void reportLine(const DriverLine& entry, bool write) {
    constexpr int32_t capacity = sizeof LastDriverLines.entry / sizeof LastDriverLines.entry[0];
    if (LastDriverLines.count < capacity) LastDriverLines.entry[LastDriverLines.count++] = entry;
    if (!write) return;
    char text[1024];
    formatLineReport(text, sizeof text, entry.rank, entry.depth, entry.score, entry.line,
                     entry.nodes, entry.ms);
    sendLine("MESSAGE %s\n", text);
}

// Orders the ranks by the search's score, best first, keeping the order of
// equal scores (an insertion sort: at most ten entries, and nothing on the
// heap). The search's score, not the one reported from a line's five, orders
// them: the best of them is played, and the move a search chooses stays the
// same whether or not its lines are shown; two wins may then be listed with
// the longer first.
void sortRanks(RankedMove* ranked, int32_t count) {
    for (int32_t k = 1; k < count; ++k) {
        const RankedMove entry = ranked[k];
        int32_t j = k;
        for (; j > 0 && ranked[j - 1].score < entry.score; --j)
            ranked[j] = ranked[j - 1];
        ranked[j] = entry;
    }
}

// Searches the root at depth d again for the ranks after the first `found`
// (none after a search that named no move), each time without the moves
// ranked before it and without the moves the defensive filter ruled out;
// returns how many ranks there are then. Where every move left loses, the
// search is run again below the scale of losses, so that the moves are
// still ranked, the one that loses last first. A rank the stop cut short is
// dropped and leaves SearchAborted raised.
int32_t searchFurtherRanks(BoardGrid& grid, int32_t d, int32_t ranks, RankedMove* ranked,
                           int32_t found, int64_t driverStart) {
    const int32_t n = Window.windowSize;
    for (int32_t cell = 0; cell < MaxPoints; ++cell)
        RootExcluded[cell] = AllowedMoves[cell] == 0 ? 1 : 0;
    // Black's forbidden points are no candidates of the search; they are
    // left out here as well, so that no bonus of the move order can rank one.
    if (Settings.renju != 0 && sideToMove(grid) == 1) {
        buildThreatLines(grid);
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < n; ++c) {
                if (grid.cells[r * GridStride + c] != 0) continue;
                placeThreatStone(r, c, 1);
                if (isForbidden(r, c) != 0) RootExcluded[r * GridStride + c] = 1;
                removeThreatStone(r, c);
            }
    }
    for (int32_t k = 0; k < found; ++k) {
        const int32_t m = ranked[k].move;
        RootExcluded[(m % n) * GridStride + m / n] = 1;
    }
    RankSearch = 1;
    while (found < ranks) {
        SearchResult result;
        alphaBeta(grid, result, RootWidth, static_cast<double>(d), -WinScore, WinScore, 1, 1, 0);
        if (SearchAborted.load() == 0 && !isEmptyPoint(grid, result.move))
            alphaBeta(grid, result, RootWidth, static_cast<double>(d), LostAlpha, WinScore, 1, 1,
                      0);
        if (SearchAborted.load() != 0 || !isEmptyPoint(grid, result.move)) break;
        RankedMove& next = ranked[found++];
        next.score = result.score;
        next.move = result.move;
        next.nodes = NodeCount;
        next.ms = static_cast<int32_t>(tickMs() - driverStart);
        settleRank(grid, next);
        RootExcluded[(result.move % n) * GridStride + result.move / n] = 1;
    }
    RankSearch = 0;
    return found;
}

// After an iteration that found every move lost and named none (the answer
// is then the heuristic chooser's), ranks the moves as they lose, the one
// that loses last first. Where no point holds off the opponent's forced win
// every move is a candidate. The helpers, whose roots read the filter, are
// stopped first: the search ends with this iteration anyway. SearchAborted
// and the move's node count are left as the search that decided it left
// them, so that the summary and the bench count the same nodes with or
// without the ranks.
int32_t rankLostMoves(BoardGrid& grid, int32_t d, int32_t ranks, RankedMove* ranked,
                      int32_t helpers, int64_t driverStart) {
    if (helpers > 0) stopHelpers();
    const uint8_t aborted = SearchAborted.load();
    const int64_t nodes = NodeCount;
    SearchAborted.store(0);
    static int32_t savedAllowed[400];
    const int32_t savedCount = AllowedCount;
    std::copy(AllowedMoves, AllowedMoves + 400, savedAllowed);
    if (AllowedCount == 0) {
        const int32_t n = Window.windowSize;
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < n; ++c)
                if (grid.cells[r * GridStride + c] == 0) {
                    AllowedMoves[r * GridStride + c] = 1;
                    ++AllowedCount;
                }
    }
    const int32_t found = searchFurtherRanks(grid, d, ranks, ranked, 0, driverStart);
    std::copy(savedAllowed, savedAllowed + 400, AllowedMoves);
    AllowedCount = savedCount;
    SearchAborted.store(aborted != 0 ? aborted : SearchAborted.load());
    NodeCount = nodes;
    return found;
}

} // namespace

int32_t driveSearch(BoardGrid& grid, const DriverOptions& options) {
    const int32_t n = Window.windowSize;
    LastDriverReport = DriverReport{0, 0, 0, 0, 0};
    LastDriverIterations.count = 0;
    LastDriverLines.count = 0;
    const int32_t ranks = std::min(std::max(options.ranks, 1), MaxRanks);
    const bool report = options.lines || ranks > 1;

    // 1. A fresh move: the searches may run, and the manager sees the budget.
    SearchAborted.store(0);
    if (options.writeMessages) sendLine("MESSAGE Expected time=%dms\n", budgetFor(15));

    // 2. Counters and the search parameters.
    NodeCount = 0;
    const int64_t driverStart = tickMs();
    ReferenceWidth = RootWidth;
    WidthNumerator = 1;
    WidthDenominator = 1;

    // 3. The root key the search updates move by move.
    PositionKey = computeRootKey(grid);

    // 4. Nothing to search on an empty grid.
    if (grid.stoneCount <= 0) return heuristicMove(grid);

    // 5. The engine is the side to move.
    const int32_t side = sideToMove(grid);

    // 6. A forced win of our own is played at once.
    const int32_t ownWin = threatSearch(grid, 1, side, OwnThreatDepth);
    if (ownWin < n * n && !isBlocked(ownWin)) {
        LastDriverReport.threatWin = 1;
        if (options.writeMessages) sendLine("MESSAGE Here it is!\n");
        DriverLine entry{0, 1, WinScore, NodeCount, 0, ExpectedLine{}};
        if (report) {
            // Its whole line, found again four by four; a stop in between
            // leaves only the move.
            if (appendForcedWin(grid, entry.line) && entry.line.fiveIn > 0) {
                entry.score = WinScore + 2 - 2 * entry.line.fiveIn;
            } else {
                entry.line.length = 1;
                entry.line.points[0] = static_cast<int16_t>(ownWin);
                entry.line.fiveIn = 0;
            }
            entry.ms = static_cast<int32_t>(tickMs() - driverStart);
            reportLine(entry, options.writeMessages && options.writeLines);
        }
        if (options.writeMessages && CurrentWatch.shown != nullptr)
            CurrentWatch.shown(0, ownWin, entry.score, &entry, report ? 1 : 0);
        return ownWin;
    }

    // 7. Does the opponent, moving now, have a forced win?
    const int32_t opponentWin = threatSearch(grid, 1, -side, OpponentThreatDepth);

    // 8. The pattern map is brought to the root once.
    CurrentPly = 0;
    DeepestPly = 0;
    updatePatternMap(grid);

    // 9. Only root moves that stop the opponent's forced win are allowed.
    defensiveFilter(grid, side, opponentWin);
    // 9.1 A point forbidden to Black holds off nothing: playing it loses at
    //     once. Where it is the only point the filter kept, no move holds
    //     off the opponent's win, the search says so and the heuristic
    //     chooser, which keeps off forbidden points, answers.
    if (opponentWin < n * n && AllowedCount == 1)
        for (int32_t cell = 0; cell < MaxPoints; ++cell)
            if (AllowedMoves[cell] != 0 && forbiddenForBlack(grid, cell)) {
                AllowedMoves[cell] = 0;
                AllowedCount = 0;
            }
    // 9.2 Points blocked by the analysis GUI are no answer either; the root
    //     then searches only the points left, as it does for a further rank.
    const bool blocked = dropBlockedPoints(grid);

    // 10. Helper threads join the search from here on, when asked for.
    const int32_t helpers = Settings.threadNum > 1 ? startHelpers(grid, Settings.threadNum - 1) : 0;

    // 11. Before the first iteration the previous results count as (0, 0) for
    //     the settled test, but no move has been chosen: an iteration cut
    //     before it has searched one root move hands back BestResult, and the
    //     first one must then name no move rather than the window's corner.
    BestResult = SearchResult{0, -1};
    int32_t previousScore = 0;
    int32_t previousMove = 0;
    int32_t earlierMove = 0;
    int32_t reportedDepth = 0;
    int32_t reportedPly = 0;
    int32_t lastReportedMove = -1;
    RankedMove ranked[MaxRanks];

    // 12. Iterative deepening until time, a decided score or the depth limit.
    //     A node or depth limit of the analysis GUI's levels ends it too.
    int32_t lastDepth = options.timed && !options.ponder ? IterationLimit + 1 : options.maxDepth;
    if (options.timed && Limits.maxDepth > 0) lastDepth = std::min(lastDepth, Limits.maxDepth);
    for (int32_t d = 1;; ++d) {
        SearchResult iteration;
        const int64_t nodesBefore = NodeCount;
        if (blocked) {
            for (int32_t cell = 0; cell < MaxPoints; ++cell)
                RootExcluded[cell] = AllowedMoves[cell] == 0 ? 1 : 0;
            RankSearch = 1;
        }
        alphaBeta(grid, iteration, RootWidth, static_cast<double>(d), -WinScore, WinScore, 1, 1, 0);
        RankSearch = 0;
        // A root that met the stop before it began searched nothing: the
        // answer of the iterations before stands (a STOP or the clock that
        // comes between two iterations must not cost the searched move).
        if (NodeCount == nodesBefore) iteration = BestResult;
        BestResult = iteration;

        // 12.1 The best few moves and their lines, when asked for. Only a
        //      root search that ran to its end ranks further moves, and the
        //      best of them is played. One that the stop cut short is
        //      reported only when it changed the move, so that the last line
        //      always begins with the answer. A search that found every move
        //      lost and named none ranks them as they lose; the heuristic
        //      chooser answers then.
        int32_t rankCount = 0;
        const bool cut = SearchAborted.load() != 0 && StopHandshake.load() != 0;
        if (report && iteration.move >= 0 && (!cut || iteration.move != lastReportedMove)) {
            ranked[0].score = iteration.score;
            ranked[0].move = iteration.move;
            ranked[0].nodes = NodeCount;
            ranked[0].ms = static_cast<int32_t>(tickMs() - driverStart);
            settleRank(grid, ranked[0]);
            rankCount = 1;
            if (ranks > 1 && SearchAborted.load() == 0) {
                rankCount = searchFurtherRanks(grid, d, ranks, ranked, 1, driverStart);
                // A move first met as a later rank, searched first there, can
                // come out better than the first rank's: the order is the
                // scores'.
                sortRanks(ranked, rankCount);
                iteration.score = static_cast<int16_t>(ranked[0].score);
                iteration.move = static_cast<int16_t>(ranked[0].move);
                BestResult = iteration;
            }
        } else if (report && iteration.move < 0 && !cut && NodeCount != nodesBefore &&
                   iteration.score <= -DecidedScore) {
            rankCount = rankLostMoves(grid, d, ranks, ranked, helpers, driverStart);
            sortRanks(ranked, rankCount);
        }

        if (LastDriverIterations.count <= IterationLimit) {
            LastDriverIterations.score[LastDriverIterations.count] = iteration.score;
            LastDriverIterations.move[LastDriverIterations.count] = iteration.move;
            ++LastDriverIterations.count;
        }

        const bool settled = iteration.score > previousScore - 5 &&
                             iteration.move == previousMove && previousMove == earlierMove;
        if (!options.ponder) {
            MoveBudget.store(settled ? budgetFor(15) : budgetFor(7));
            if (options.timed)
                SoftStop.store(tickMs() - TimerStart.load() >= MoveBudget.load() / 3 ? 1 : 0);
        }
        if (options.writeMessages)
            sendLine("MESSAGE %d;%d;(%d,%d);%d\n", d, iteration.score, iteration.move % n,
                     iteration.move / n, static_cast<int32_t>(tickMs() - driverStart));
        DriverLine shown[MaxRanks];
        for (int32_t k = 0; k < rankCount; ++k) {
            shown[k] = DriverLine{
                d, k + 1, ranked[k].reported, ranked[k].nodes, ranked[k].ms, ranked[k].line};
            reportLine(shown[k], options.writeMessages && options.writeLines);
        }
        if (options.writeMessages && CurrentWatch.shown != nullptr)
            CurrentWatch.shown(d, iteration.move, iteration.score, shown, rankCount);
        if (rankCount > 0) lastReportedMove = ranked[0].move;
        earlierMove = previousMove;
        previousMove = iteration.move;
        previousScore = iteration.score;

        if (SearchAborted.load() != 0) break;
        reportedDepth = std::max(reportedDepth, d - 1);
        reportedPly = std::max(reportedPly, DeepestPly);
        if (iteration.score >= DecidedScore || iteration.score <= -DecidedScore ||
            SoftStop.load() == 1)
            break;
        if (d >= lastDepth) break;
        if (options.timed && Limits.maxNodes > 0 && NodeCount >= Limits.maxNodes) break;
    }

    // 13. Summary of the whole move, the helpers' nodes included once they
    //     have stopped.
    const int64_t nodes = NodeCount + (helpers > 0 ? stopHelpers() : 0);
    SearchAborted.store(0);
    const int64_t elapsed = tickMs() - driverStart;
    if (options.writeMessages) {
        char speed[48];
        if (elapsed <= 0)
            std::snprintf(speed, sizeof speed, "speed=0, ");
        else
            std::snprintf(speed, sizeof speed, "speed=%lld, ",
                          static_cast<long long>(nodes * 1000 / elapsed));
        sendLine("MESSAGE Nodes=%lld, Time=%dms, %sdepth=%d-%d, Evaluation=%d\n",
                 static_cast<long long>(nodes), static_cast<int32_t>(elapsed), speed,
                 reportedDepth + 1, reportedPly, BestResult.score);
    }
    LastDriverReport = DriverReport{reportedDepth + 1, reportedPly, BestResult.score, nodes, 0};

    // 14. No move from the search: the heuristic chooser answers.
    if (BestResult.move == -1) {
        if (options.writeMessages) sendLine("MESSAGE Er...\n");
        return heuristicMove(grid);
    }
    return BestResult.move;
}

void prepareSearchThreads() {
    createTimerThread();
    if (Settings.threadNum > 1) createHelpers(Settings.threadNum - 1);
}

namespace {

// Tells the timer the search is done unless it already ended, and waits until
// it has written 2, so that no timer outlives its search; returns whether the
// search ended before the timer did.
bool endTimedSearch() {
    int32_t expected = 0;
    const bool first = StopHandshake.compare_exchange_strong(expected, 1);
    while (StopHandshake.load() != 2)
        sleepOneMs();
    return first;
}

} // namespace

bool ponderSearch(BoardGrid& grid, int32_t maxDepth, int32_t& move) {
    // 1. The timer ends this search only on input: the budget is never
    //    reached and the soft stop stays down.
    StopHandshake.store(0);
    SoftStop.store(0);
    MoveBudget.store(INT32_MAX);
    TimerStart.store(tickMs());
    TimerPonders.store(true);
    move = -1;
    if (!startTimer()) {
        TimerPonders.store(false);
        return true;
    }

    // 2. Search as a request would, quietly.
    DriverOptions options{true, std::min(std::max(maxDepth, 1), IterationLimit + 1), false};
    options.ponder = true;
    move = driveSearch(grid, options);

    // 3. The timer has ended before the flag goes down for the next move.
    const bool finished = endTimedSearch();
    TimerPonders.store(false);
    if (!isEmptyPoint(grid, move)) move = -1;
    return finished;
}

int32_t searchDriver(BoardGrid& grid) {
    // 1. A new move: the searches may run and the soft stop is down. The
    //    clock runs from the request's arrival when the reader knows it; a
    //    decision's search runs from now to its deadline.
    StopHandshake.store(0);
    SoftStop.store(0);
    const DecisionSearch& decision = CurrentDecisionSearch;
    if (decision.deadlineMs > 0) {
        TimerStart.store(tickMs());
        MoveBudget.store(budgetFor(15));
    } else {
        TimerStart.store(RequestArrivalMs > 0 ? RequestArrivalMs : tickMs());
    }

    // 2. Start the timer; without it the move is still answered, unsearched.
    if (!startTimer()) {
        sendLine("MESSAGE Timer thread could not be started; answering without search.\n");
        return heuristicMove(grid);
    }

    // 3. Decide the move. The ranks a decision takes for its own use are
    //    written only where the manager asked for lines.
    DriverOptions options{true, IterationLimit + 1, true, Settings.multiPv,
                          Settings.showLines != 0};
    if (decision.deadlineMs > 0) {
        options.ranks = decision.ranks;
        options.writeLines = Settings.multiPv > 1 || Settings.showLines != 0;
    }
    if (CurrentWatch.ranks > 0) {
        options.ranks = std::min(CurrentWatch.ranks, MaxRanks);
        options.lines = true;
        options.writeLines = Settings.multiPv > 1 || Settings.showLines != 0;
    }
    int32_t m = driveSearch(grid, options);

    // 4. Stop handshake: tell the timer we are done unless it already ended, and
    //    wait until it has written 2 so that no timer outlives its move.
    endTimedSearch();

    // 5. An interrupted first iteration can leave a point that is not free.
    if (!isEmptyPoint(grid, m)) m = heuristicMove(grid);
    return m;
}
