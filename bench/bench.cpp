// quorvanta-bench: searches a fixed set of positions through the driver's
// whole path (own and opponent threat searches, defensive filter, pattern map,
// iterative deepening) with the clock replaced by a depth limit, then runs a
// set of threat searches on their own. The total node count and the threat
// results form a signature that changes whenever search behaviour changes.
//
//   quorvanta-bench            full run
//   quorvanta-bench --short    the short form run by the test suite
//   --check                    exit 1 unless the signature matches the recorded one
//   quorvanta-bench --positions FILE [--depth D]
//                              searches the positions of a file to depth D (8);
//                              see Positions.cpp for the format
//   --lines                    prints the expected line of every iteration
//   --multi-pv N               ranks N root moves per iteration (as INFO
//                              multi_pv N), with their lines
//   quorvanta-bench --swap2-book [--depth D]
//                              scores every three-stone opening within two
//                              points of the centre (White to move, exactly
//                              five, 15 and 20 lines, depth D, 8 by default)
//                              and prints those close to even as book lines
//   --threads N                searches with N threads (as INFO thread_num N):
//                              the times are then the time to the fixed depth,
//                              and the node counts and signature vary from run
//                              to run
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "AI/Evaluation.h"
#include "AI/Heuristic.h"
#include "AI/MoveRequest.h"
#include "AI/PatternMap.h"
#include "AI/SearchControl.h"
#include "AI/SearchDriver.h"
#include "AI/Swap2.h"
#include "AI/ThreatSearch.h"
#include "AI/TransTable.h"
#include "Judge.h"
#include "Positions.h"
#include "protocol/GameRecord.h"
#include "protocol/Random.h"
#include "protocol/Settings.h"

namespace {

// Signatures of the current search: the total node count of the positions and
// a digest of the threat searches' results and memo sizes. A change of search
// behaviour updates them in the same commit, with the reason.
constexpr int64_t FullNodes = 998327;
constexpr int64_t ShortNodes = 55386;
constexpr uint64_t ThreatDigest = 4851712236129412220ULL;

enum class Shape { Opening, SelfPlay, NearFull };

struct BenchPosition {
    const char* name;
    int32_t boardSize;
    int32_t rule;       // 0 free style, 1 exactly five, 2 renju
    int32_t wholeBoard; // 1 whole board, 0 window around the stones
    Shape shape;
    int32_t plies; // stones to play (self-play) or empty points to leave (near full)
    uint32_t salt; // varies the generated position
    int32_t depth; // last iteration of the full run
    bool inShort;  // part of the short form
};

// clang-format off
const BenchPosition Positions[] = {
    {"open15-a",      15, 0, 1, Shape::Opening,   3,  1, 7, true},
    {"open15-b",      15, 1, 0, Shape::Opening,   4,  2, 7, false},
    {"open15-renju",  15, 2, 1, Shape::Opening,   5,  3, 7, true},
    {"open20-a",      20, 0, 1, Shape::Opening,   3,  4, 6, false},
    {"open20-b",      20, 2, 0, Shape::Opening,   4,  5, 7, false},
    {"open20-exact",  20, 1, 1, Shape::Opening,   5,  6, 6, true},
    {"mid15-a",       15, 0, 1, Shape::SelfPlay, 12,  7, 7, true},
    {"mid15-b",       15, 0, 0, Shape::SelfPlay, 16,  8, 7, false},
    {"mid15-c",       15, 1, 1, Shape::SelfPlay, 14,  9, 7, false},
    {"mid15-d",       15, 1, 0, Shape::SelfPlay, 20, 10, 7, true},
    {"mid15-e",       15, 2, 1, Shape::SelfPlay, 13, 11, 7, false},
    {"mid15-f",       15, 2, 0, Shape::SelfPlay, 19, 12, 7, true},
    {"mid15-g",       15, 0, 1, Shape::SelfPlay, 25, 13, 6, false},
    {"mid15-h",       15, 2, 1, Shape::SelfPlay, 28, 14, 6, false},
    {"mid20-a",       20, 0, 1, Shape::SelfPlay, 12, 15, 6, false},
    {"mid20-b",       20, 0, 0, Shape::SelfPlay, 18, 16, 7, true},
    {"mid20-c",       20, 1, 1, Shape::SelfPlay, 15, 17, 6, false},
    {"mid20-d",       20, 1, 0, Shape::SelfPlay, 22, 18, 7, false},
    {"mid20-e",       20, 2, 1, Shape::SelfPlay, 17, 19, 6, true},
    {"mid20-f",       20, 2, 0, Shape::SelfPlay, 24, 20, 7, false},
    {"tactic15-a",    15, 0, 1, Shape::SelfPlay, 31, 21, 6, false},
    {"tactic15-b",    15, 1, 0, Shape::SelfPlay, 35, 22, 6, true},
    {"tactic15-c",    15, 2, 1, Shape::SelfPlay, 33, 23, 6, false},
    {"tactic20-a",    20, 0, 0, Shape::SelfPlay, 37, 24, 6, false},
    {"tactic20-b",    20, 2, 1, Shape::SelfPlay, 41, 25, 6, false},
    {"full15-a",      15, 0, 1, Shape::NearFull, 12, 26, 6, true},
    {"full15-b",      15, 1, 0, Shape::NearFull, 20, 27, 6, false},
    {"full15-renju",  15, 2, 1, Shape::NearFull, 16, 28, 6, false},
    {"full20-a",      20, 0, 1, Shape::NearFull, 24, 29, 6, false},
    {"full20-b",      20, 2, 0, Shape::NearFull, 30, 30, 6, true},
    {"full20-exact",  20, 1, 1, Shape::NearFull, 18, 31, 6, false},
};
// clang-format on

// Sets the rule flags as the manager's INFO line does (0, 1 or 2).
void setRule(int32_t rule) {
    applyInfo("rule", rule);
}

// Returns whether the last stone of the record completes five or more in a row.
bool lastMoveWins() {
    if (Record.moveCount == 0) return false;
    JudgeBoard board;
    clearBoard(board, Record.boardSize, 0);
    for (int32_t k = 0; k < Record.moveCount; ++k)
        placeStone(board, Record.moves[k] % GridStride, Record.moves[k] / GridStride,
                   k % 2 == 0 ? 1 : 2);
    const int32_t last = Record.moves[Record.moveCount - 1];
    return makesWin(board, last % GridStride, last / GridStride);
}

// Builds the position's game record from its shape and salt.
void buildRecord(const BenchPosition& p) {
    Record.boardSize = p.boardSize;
    Record.moveCount = 0;
    seedRandom(RandomSeed + p.salt * 7919u);
    const int32_t centre = p.boardSize / 2;
    if (p.shape == Shape::NearFull) {
        // A drawish pattern (no five anywhere) with some points left empty.
        std::vector<int32_t> first, second;
        for (int32_t y = 0; y < p.boardSize; ++y)
            for (int32_t x = 0; x < p.boardSize; ++x) {
                if (drawRandom() % (p.boardSize * p.boardSize) < p.plies) continue;
                const bool isFirst = (y + 2 * x + static_cast<int32_t>(p.salt)) % 4 < 2;
                (isFirst ? first : second).push_back(x + 20 * y);
            }
        while (first.size() > second.size() + 1)
            first.pop_back();
        while (second.size() > first.size())
            second.pop_back();
        for (size_t k = 0; k < first.size() + second.size(); ++k)
            Record.moves[Record.moveCount++] = k % 2 == 0 ? first[k / 2] : second[k / 2];
        return;
    }
    // Openings and middle games: a few random stones near the centre, then
    // heuristic self-play, stopping before anyone has five.
    const int32_t randomStones = p.shape == Shape::Opening ? p.plies : 4;
    BoardGrid grid;
    for (int32_t k = 0; k < p.plies; ++k) {
        int32_t point;
        if (k == 0) {
            point = centre + 20 * centre;
        } else if (k < randomStones) {
            for (;;) {
                const int32_t x = centre - 2 + drawRandom() % 5;
                const int32_t y = centre - 2 + drawRandom() % 5;
                bool used = false;
                for (int32_t i = 0; i < Record.moveCount; ++i)
                    used = used || Record.moves[i] == x + 20 * y;
                if (!used) {
                    point = x + 20 * y;
                    break;
                }
            }
        } else {
            Settings.wholeBoard = 1;
            prepareSearchGrid(grid);
            const int32_t m = heuristicMove(grid);
            if (m < 0) break;
            point = m % p.boardSize + 20 * (m / p.boardSize);
        }
        Record.moves[Record.moveCount++] = point;
        if (lastMoveWins()) {
            --Record.moveCount;
            break;
        }
    }
    // Take back stones while the side to move has a forced win by fours, so
    // that most positions exercise the alpha-beta search.
    while (Record.moveCount > 2) {
        Settings.wholeBoard = 1;
        prepareSearchGrid(grid);
        StopHandshake.store(0);
        SearchAborted.store(0);
        const int32_t n = Window.windowSize;
        if (threatSearch(grid, 1, sideToMove(grid), 8) >= n * n) break;
        --Record.moveCount;
    }
}

// Returns the processor time this thread has used, in seconds (0 where the
// system does not tell). With --threads N the searches' time to depth on
// processors of their own is about the main thread's processor time, which a
// busy machine does not stretch as it stretches the elapsed time: a machine
// that shares its processors fairly among its users' sessions gives N
// threads of one session no more processor time than one.
double threadSeconds() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#else
    return 0;
#endif
}

// Returns a 64-bit mix of the values seen, order-sensitive.
uint64_t mix(uint64_t h, int64_t v) {
    h ^= static_cast<uint64_t>(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

struct ThreatCase {
    const char* name;
    int32_t size;
    int32_t rule;
    int32_t side;
    int32_t depth;
    const char* rows[20];
};

// Threat searches on their own: forced wins of one to four fours, wins just
// beyond the depth limit, and renju positions where the win runs through a
// forbidden point. Rows are text: X first player, O second player.
// clang-format off
const ThreatCase ThreatCases[] = {
    {"five-now", 15, 0, 1, 8, {"", "", "", "", "", "", "", "..OXXXX", "", "", "", "...OOO"}},
    {"chain-2", 15, 0, 1, 8, {"O.............O", "", "", "", ".....O", ".....X", ".....X",
                              ".....X", "......XX", "", "", "", "", "", "O.............O"}},
    {"chain-3", 15, 0, 1, 7, {"", "", ".XX..O......O..", "X....X.....X...", "X.........X....",
                              ".......X.X.....", "", ".........O....."}},
    {"chain-3-short", 15, 0, 1, 3, {"", "", ".XX..O......O..", "X....X.....X...",
                                    "X.........X....", ".......X.X.....", "", ".........O....."}},
    {"chain-4", 15, 0, 1, 8, {"", "", ".........O.....", "....OXXX.......", ".......X.......",
                              "......X........", "....O..........", "", "....X...X......",
                              "....X...X......", "...O..XX......."}},
    {"chain-4-short", 15, 0, 1, 7, {"", "", ".........O.....", "....OXXX.......",
                                    ".......X.......", "......X........", "....O..........", "",
                                    "....X...X......", "....X...X......", "...O..XX......."}},
    {"chain-5-beyond", 15, 0, 1, 8, {"...O...........", "...........O...", "....X.....X....",
                                     "...X.X...X.....", "..OX....X......", "", "....X...O..XX..",
                                     ".....X...X.....", "........X......", "", "......O........"}},
    {"renju-double4", 15, 2, 1, 8, {"", "", "", "", "", "", "", "..OX.XX..XO"}},
    {"free-double4", 15, 0, 1, 8, {"", "", "", "", "", "", "", "..OX.XX..XO"}},
    {"renju-forced", 15, 2, -1, 7, {"", "", ".......X", ".......O", ".......O", ".......O", "",
                                    "..OX.XX..XO"}},
    {"memo-orders", 15, 0, 1, 8, {"", "", ".OXXX..O", "", "", "", "", "", "", "", ".OXXX..O"}},
    {"open-three", 15, 0, 1, 8, {"", "", "", "", "....O..........", ".....X.O.......",
                            "....XOX........", "...X.XO........", "....OX.X.......",
                            ".....O.O......."}},
    {"open-three-20", 20, 1, -1, 7, {"", "", "", "", "", "", "....O...X...O", ".....X.O...X.",
                                "....XOX...OX.", "...X.XO..XO..", "....OX.X..O..",
                                ".....O.O...X.", "......X..O..."}},
};
// clang-format on

void runThreatCase(const ThreatCase& t, uint64_t& signature, double& seconds) {
    setRule(t.rule);
    BoardGrid grid;
    std::memset(&grid, 0, sizeof grid);
    Window = SearchWindow{t.size, 0, 0};
    for (int32_t r = 0; r < t.size && t.rows[r] != nullptr; ++r)
        for (int32_t c = 0; c < t.size && t.rows[r][c] != '\0'; ++c) {
            const int32_t v = t.rows[r][c] == 'X' ? 1 : t.rows[r][c] == 'O' ? -1 : 0;
            grid.cells[r * GridStride + c] = v;
            grid.stoneCount += v != 0 ? 1 : 0;
        }
    StopHandshake.store(0);
    SearchAborted.store(0);
    const uint64_t callsBefore = ThreatCallCount;
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = threatSearch(grid, 1, t.side, t.depth);
    const int64_t calls = static_cast<int64_t>(ThreatCallCount - callsBefore);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += elapsed;
    const int32_t memo = static_cast<int32_t>(ThreatMemo.size());
    std::printf("threat %-14s side %+d depth %d  result %4d  memo %6d  calls %7lld  %8.3f ms\n",
                t.name, t.side, t.depth, result, memo, static_cast<long long>(calls),
                elapsed * 1000.0);
    signature = mix(signature, result);
    signature = mix(signature, memo);
    signature = mix(signature, calls);
}

// Returns the smallest of the eight turned and mirrored forms of the opening,
// as one number, so that each shape is scored once.
int32_t canonicalOpening(int32_t wx, int32_t wy, int32_t bx, int32_t by) {
    int32_t smallest = INT32_MAX;
    for (int32_t symmetry = 0; symmetry < 8; ++symmetry) {
        int32_t v[4] = {wx, wy, bx, by};
        for (int32_t k = 0; k < 4; k += 2) {
            if (symmetry & 1) v[k] = -v[k];
            if (symmetry & 2) v[k + 1] = -v[k + 1];
            if (symmetry & 4) std::swap(v[k], v[k + 1]);
        }
        smallest =
            std::min(smallest, ((v[0] + 2) * 125 + (v[1] + 2) * 25 + (v[2] + 2) * 5 + v[3] + 2));
    }
    return smallest;
}

int runSwap2Book(int32_t depth) {
    setRule(1);
    int32_t scored = 0;
    for (int32_t wx = -2; wx <= 2; ++wx)
        for (int32_t wy = -2; wy <= 2; ++wy)
            for (int32_t bx = -2; bx <= 2; ++bx)
                for (int32_t by = -2; by <= 2; ++by) {
                    if ((wx == 0 && wy == 0) || (bx == 0 && by == 0) || (wx == bx && wy == by))
                        continue;
                    const int32_t code = ((wx + 2) * 125 + (wy + 2) * 25 + (bx + 2) * 5 + by + 2);
                    if (canonicalOpening(wx, wy, bx, by) != code) continue;
                    const int32_t s15 = scoreOpening(15, wx, wy, bx, by, depth);
                    const int32_t s20 = scoreOpening(20, wx, wy, bx, by, depth);
                    ++scored;
                    const bool even =
                        std::abs(s15) <= Swap2EvenMargin && std::abs(s20) <= Swap2EvenMargin;
                    std::printf("%s{%d, %d, %d, %d, %d, %d},\n", even ? "    " : "//  ", wx, wy, bx,
                                by, s15, s20);
                }
    std::printf("// %d shapes scored at depth %d\n", scored, depth);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool shortForm = false;
    bool check = false;
    const char* positions = nullptr;
    bool swap2Book = false;
    int32_t positionDepth = 8;
    int32_t ranks = 1;
    bool lines = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--swap2-book") == 0) {
            swap2Book = true;
        } else if (std::strcmp(argv[i], "--short") == 0) {
            shortForm = true;
        } else if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--positions") == 0 && i + 1 < argc) {
            positions = argv[++i];
        } else if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long d = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || d < 1 || d > IterationLimit + 1) {
                std::fprintf(stderr, "--depth must be 1 to %d\n", IterationLimit + 1);
                return 2;
            }
            positionDepth = static_cast<int32_t>(d);
        } else if (std::strcmp(argv[i], "--lines") == 0) {
            lines = true;
        } else if (std::strcmp(argv[i], "--multi-pv") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long r = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || r < 1 || r > MaxRanks) {
                std::fprintf(stderr, "--multi-pv must be 1 to %d\n", MaxRanks);
                return 2;
            }
            ranks = static_cast<int32_t>(r);
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long t = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || t < 1 || t > MaxSearchThreads) {
                std::fprintf(stderr, "--threads must be 1 to %d\n", MaxSearchThreads);
                return 2;
            }
            // As many as asked, processors or not: the bench measures the search.
            Settings.threadNum = static_cast<int32_t>(t);
        } else {
            std::fprintf(stderr, "usage: quorvanta-bench [--short] [--check] [--threads N] "
                                 "[--lines] [--multi-pv N]\n"
                                 "       quorvanta-bench --positions FILE [--depth D] "
                                 "[--threads N] [--lines] [--multi-pv N]\n");
            return 2;
        }
    }
    if (positions != nullptr) return runPositions(positions, positionDepth, ranks, lines);
    if (swap2Book) return runSwap2Book(positionDepth);

    // The table is faulted in before the first timed search: a fresh process
    // touches its 256 MiB for the first time while it searches, and that cost
    // would be charged to the first position's nodes. The table is all zero
    // either way, so nothing the searches see changes.
    std::memset(TranspositionTable, 0, tableBytes());

    int64_t totalNodes = 0;
    double searchSeconds = 0.0;
    double mainThreadSeconds = 0.0;
    int64_t mainThreadNodes = 0; // the driver leaves the main thread's count in NodeCount
    double worstThreatMs = 0.0;
    for (const BenchPosition& p : Positions) {
        if (shortForm && !p.inShort) continue;
        setRule(p.rule);
        Settings.turnTimeout = 30000000;
        Settings.matchTime = 30000000;
        buildRecord(p);
        Settings.wholeBoard = p.wholeBoard;
        seedRandom(RandomSeed);
        resetKeysAndTable();
        BoardGrid grid;
        prepareSearchGrid(grid);
        StopHandshake.store(0);
        SoftStop.store(0);
        const int32_t depth = shortForm ? (p.depth > 5 ? 5 : p.depth) : p.depth;
        // The engine's own depth-8 threat search, timed on its own (the driver
        // runs the same search again; the threat search keeps no state across
        // top-level calls, so the signature is unaffected).
        const auto threatStart = std::chrono::steady_clock::now();
        threatSearch(grid, 1, sideToMove(grid), 8);
        const double threatMs = std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - threatStart)
                                    .count();
        worstThreatMs = std::max(worstThreatMs, threatMs);
        const auto start = std::chrono::steady_clock::now();
        const double threadStart = threadSeconds();
        const int32_t move = driveSearch(grid, DriverOptions{false, depth, false, ranks, lines});
        mainThreadSeconds += threadSeconds() - threadStart;
        mainThreadNodes += NodeCount;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        searchSeconds += elapsed;
        const DriverReport& r = LastDriverReport;
        std::printf("%-14s n=%2d rule %d %s stones %3d  depth %2d-%-2d score %6d move %3d  "
                    "nodes %9lld  %7.1f ms  threat8 %6.2f ms%s\n",
                    p.name, Window.windowSize, p.rule, p.wholeBoard ? "board " : "window",
                    Record.moveCount, r.depth, r.ply, r.score, move,
                    static_cast<long long>(r.nodes), elapsed * 1000.0, threatMs,
                    r.threatWin ? "  (forced win)" : "");
        if (lines || ranks > 1)
            for (int32_t d = 0; d <= depth; ++d)
                printLines(d);
        totalNodes += r.nodes;
    }

    uint64_t digest = 0;
    double threatSeconds = 0.0;
    for (const ThreatCase& t : ThreatCases)
        runThreatCase(t, digest, threatSeconds);

    std::printf("\nSearch time:    %.0f ms\n", searchSeconds * 1000.0);
    std::printf("Main thread:    %.0f ms of processor time\n", mainThreadSeconds * 1000.0);
    // The main thread's nodes to the fixed depth: with helpers, what they
    // spared it, a figure the machine's load does not change.
    std::printf("Main nodes:     %lld\n", static_cast<long long>(mainThreadNodes));
    std::printf("Nodes/second:   %.0f\n", searchSeconds > 0 ? totalNodes / searchSeconds : 0.0);
    std::printf("Threat time:    %.1f ms (threat cases), worst depth-8 search of a position "
                "%.2f ms\n",
                threatSeconds * 1000.0, worstThreatMs);
    std::printf("Threat digest:  %llu\n", static_cast<unsigned long long>(digest));
    std::printf("Signature:      %lld\n", static_cast<long long>(totalNodes));
    if (check) {
        const int64_t expected = shortForm ? ShortNodes : FullNodes;
        bool ok = true;
        if (totalNodes != expected) {
            std::printf("node signature mismatch: expected %lld\n",
                        static_cast<long long>(expected));
            ok = false;
        }
        if (digest != ThreatDigest) {
            std::printf("threat digest mismatch: expected %llu\n",
                        static_cast<unsigned long long>(ThreatDigest));
            ok = false;
        }
        if (!ok) return 1;
        std::printf("signature ok\n");
    }
    return 0;
}
