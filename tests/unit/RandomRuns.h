// Seeded random games for the tests that compare an incremental cache with a
// fresh computation: the same placements and removals a search makes, in
// volumes no hand-written position reaches.
#pragma once
#include <ostream>
#include <random>

#include "TestBoard.h"

// One run: window side, rule (0 free style, 1 exactly five, 2 renju), seed,
// and the root colour for caches that keep the root's side (0 where unused).
struct RandomRun {
    int n;
    int rule;
    unsigned seed;
    int rootColour = 0;
};

inline void PrintTo(const RandomRun& run, std::ostream* out) {
    *out << "window " << run.n << " rule " << run.rule;
    if (run.rootColour != 0) *out << " root " << run.rootColour;
    *out << " seed " << run.seed;
}

// The random choices of one run, drawn in a fixed order so a seed always
// replays the same game.
struct RandomInts {
    std::mt19937 rng;
    explicit RandomInts(unsigned seed) : rng(seed) {}
    // Returns a number from lo to hi, both included.
    int operator()(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
};

// Returns an n x n grid (the window set to it) holding the stones of up to
// mostStones random placements; a placement on an occupied point is lost.
inline BoardGrid randomGrid(int n, int mostStones, RandomInts& randomInt) {
    BoardGrid grid = emptyGrid(n);
    const int placements = randomInt(0, mostStones);
    for (int i = 0; i < placements; ++i) {
        const int r = randomInt(0, n - 1);
        const int c = randomInt(0, n - 1);
        int32_t& cell = grid.cells[r * GridStride + c];
        if (cell == 0) {
            cell = randomInt(0, 1) ? 1 : -1;
            grid.stoneCount += 1;
        }
    }
    return grid;
}

// Makes the changes of one search step on the n x n grid: mostly one, now and
// then 2 to mostEdits at once, as when the search backs up several plies.
// Each drawn point gains a stone if empty, or may lose its stone; above
// crowdedNum / crowdedDen of the points full, a stone always goes, so the grid
// never fills up. Each point written is handed to edited, when given, as the
// search tells its caches.
inline void randomEdits(BoardGrid& grid, int n, int mostEdits, int crowdedNum, int crowdedDen,
                        RandomInts& randomInt, void (*edited)(int32_t point) = nullptr) {
    const int edits = randomInt(0, 3) == 0 ? randomInt(2, mostEdits) : 1;
    for (int e = 0; e < edits; ++e) {
        const int r = randomInt(0, n - 1);
        const int c = randomInt(0, n - 1);
        int32_t& cell = grid.cells[r * GridStride + c];
        const bool crowded = grid.stoneCount * crowdedDen > n * n * crowdedNum;
        if (cell == 0 && !crowded) {
            cell = randomInt(0, 1) ? 1 : -1;
            grid.stoneCount += 1;
        } else if (cell != 0 && (crowded || randomInt(0, 2) == 0)) {
            cell = 0;
            grid.stoneCount -= 1;
        } else {
            continue;
        }
        if (edited != nullptr) edited(r * GridStride + c);
    }
}
