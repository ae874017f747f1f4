#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AI/MoveRequest.h"
#include "AI/PatternMap.h"
#include "AI/SearchControl.h"
#include "AI/SearchDriver.h"
#include "AI/TransTable.h"
#include "protocol/CommandLoop.h"
#include "protocol/Output.h"
#include "protocol/Random.h"
#include "protocol/Settings.h"

const char* const AboutLine =
    "name=\"Quorvanta\", version=\"4.1\", author=\"Quorvanta team\", country=\"International\", "
    "email=\"quorvanta@example.org\", www=\"https://example.org/quorvanta\"";

namespace {

std::string Replies;
int32_t SearchDepth = 1;

// The settings a process starts with, taken before any input changed them.
const EngineSettings StartSettings = Settings;

// The pattern map is kept incrementally, and after a clear only the points a
// stone can be seen from are classified. Brought back to the position after a
// search, the map must hold nothing of the positions searched: on stones it is
// the map built for the position from a clear; on each empty point each code
// is that map's code or the point's fresh classification (a point first
// reached during the search), and the point's summary is that map's summary
// or the summary of its codes.
void checkPatternMapRestored(BoardGrid& grid) {
    const int32_t n = Window.windowSize;
    static PatternMap after;
    static PatternMap start;
    static PatternMap fresh;
    updatePatternMap(grid);
    after = Patterns;
    clearPatternMap();
    updatePatternMap(grid);
    start = Patterns;
    // Every cell of the window taken as changed: every empty point classified.
    clearPatternMap();
    std::fill(Patterns.savedGrid, Patterns.savedGrid + MaxPoints, 2);
    updatePatternMap(grid);
    fresh = Patterns;

    Patterns = after;
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            const int32_t p = r * GridStride + c;
            const std::string where = " at " + std::to_string(r) + "," + std::to_string(c);
            fuzzCheck(after.savedGrid[p] == grid.cells[p], "pattern map grid" + where);
            bool asStarted = true;
            for (int32_t x = 0; x < 2; ++x) {
                for (int32_t d = 0; d < 4; ++d) {
                    const int32_t code = after.lineCodes[x][p][d];
                    asStarted = asStarted && code == start.lineCodes[x][p][d];
                    fuzzCheck(code == start.lineCodes[x][p][d] ||
                                  (grid.cells[p] == 0 && code == fresh.lineCodes[x][p][d]),
                              "pattern map code" + where);
                }
            }
            if (grid.cells[p] != 0 || asStarted) {
                for (int32_t x = 0; x < 2; ++x)
                    fuzzCheck(after.threatLevel[x][p] == start.threatLevel[x][p] &&
                                  after.orderingValue[x][p] == start.orderingValue[x][p],
                              "pattern map summary" + where);
                continue;
            }
            summarizePoint(r, c);
            for (int32_t x = 0; x < 2; ++x)
                fuzzCheck(after.threatLevel[x][p] == Patterns.threatLevel[x][p] &&
                              after.orderingValue[x][p] == Patterns.orderingValue[x][p],
                          "pattern map summary" + where);
        }
    }
}

// The move search of a fuzzed request: the driver's whole path (threat
// searches, defensive filter, pattern map, iterative deepening, MESSAGE lines)
// with the clock replaced by a depth limit, as the bench runs it. The answer
// is not passed through the engine's legality guard, so that the fuzzer sees
// whatever the search itself names.
int32_t depthLimitedSearch(BoardGrid& grid) {
    StopHandshake.store(0);
    SoftStop.store(0);
    SearchAborted.store(0);
    const BoardGrid handed = grid;
    static uint64_t keys[802];
    std::memcpy(keys, ZobristKeys, sizeof keys);

    // The lines and best moves as INFO asked for them, so that the commands
    // fuzzer reaches them too.
    const int32_t m = driveSearch(
        grid, DriverOptions{false, SearchDepth, true, Settings.multiPv, Settings.showLines != 0});

    const int32_t n = Window.windowSize;
    fuzzCheck(std::memcmp(&handed, &grid, sizeof grid) == 0, "the search changed the grid");
    fuzzCheck(std::memcmp(keys, ZobristKeys, sizeof keys) == 0, "the search changed the keys");
    fuzzCheck(PositionKey == computeRootKey(grid), "the position key was not restored");
    checkPatternMapRestored(grid);
    fuzzCheck(m >= 0 && m < n * n, "the search named a point outside the window");
    fuzzCheck(grid.cells[(m % n) * GridStride + m / n] == 0, "the search named an occupied point");
    return m;
}

bool isDigits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

void resetEngine(int32_t searchDepth) {
    SearchDepth = searchDepth;
    Record = GameRecord{};
    Settings = StartSettings;
    // What the analysis GUI's commands and keys set lasts for a process: each
    // input starts as a fresh one, whatever the one before it sent.
    GuiSession = false;
    Limits = SearchLimits{0, 0};
    Pondering = 0;
    ThreadsAsked = 1;
    std::memset(BlockedPoints, 0, sizeof BlockedPoints);
    Window = SearchWindow{0, 0, 0};
    // A new process has zero keys and an untouched table until its first
    // START, and the generator seeded once.
    resetKeysAndTable();
    std::memset(ZobristKeys, 0, sizeof ZobristKeys);
    PositionKey = 0;
    seedRandom(RandomSeed);
    StopHandshake.store(0);
    SoftStop.store(0);
    SearchAborted.store(0);
    MoveSearch = depthLimitedSearch;
    Replies.clear();
    captureOutput(&Replies);
}

std::vector<std::string> takeReplies() {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < Replies.size()) {
        size_t end = Replies.find('\n', start);
        fuzzCheck(end != std::string::npos, "a reply without its line end");
        lines.push_back(Replies.substr(start, end - start));
        start = end + 1;
    }
    Replies.clear();
    return lines;
}

void fuzzCheck(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

bool readMoveLine(const std::string& line, int32_t& x, int32_t& y) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) return false;
    const std::string a = line.substr(0, comma);
    const std::string b = line.substr(comma + 1);
    if (!isDigits(a) || !isDigits(b)) return false;
    x = std::atoi(a.c_str());
    y = std::atoi(b.c_str());
    return true;
}

bool isDocumentedLine(const std::string& line) {
    static const char* const fixed[] = {
        "OK",
        "ERROR Size error.",
        "ERROR Board error.",
        "ERROR No board size.",
        "ERROR Bad coordinates.",
        "ERROR Coordinates outside the board.",
        "ERROR Point occupied.",
        "ERROR Board full.",
        "ERROR Only square boards are supported.",
        "ERROR Balance searches are not supported.",
        AboutLine,
    };
    for (const char* f : fixed)
        if (line == f) return true;
    // The analysis GUI's forbidden points: four digits a point, then a dot.
    if (line.compare(0, 7, "FORBID ") == 0) {
        const std::string points = line.substr(7);
        if (points.empty() || points.back() != '.' || (points.size() - 1) % 4 != 0) return false;
        for (size_t i = 0; i + 1 < points.size(); ++i)
            if (points[i] < '0' || points[i] > '9') return false;
        return true;
    }
    int32_t x = 0;
    int32_t y = 0;
    if (readMoveLine(line, x, y)) return true;
    if (line.compare(0, 8, "MESSAGE ") != 0) return false;
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}
