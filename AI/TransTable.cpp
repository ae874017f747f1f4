#include "AI/TransTable.h"

#include <cstring>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include "AI/MoveRequest.h"
#include "protocol/Random.h"

constexpr size_t HugePageSize = size_t(1) << 21;

uint64_t ZobristKeys[802];
uint64_t PositionKey = 0;
// Huge pages are asked for on Linux only; Windows object files cannot align a
// variable beyond 8 KiB, so there the table starts on a cache line.
#ifdef __linux__
#define TABLE_ALIGNMENT HugePageSize
#else
#define TABLE_ALIGNMENT 64
#endif
alignas(TABLE_ALIGNMENT) TTEntry TranspositionTable[TableSize];

namespace {

// Returns whether the kernel took the hint. Backing the table with huge pages
// makes the first clear of the untouched table (one fault per 2 MiB instead of
// per 4 KiB) and the random probes of the search (fewer TLB misses) cheaper; it
// must be given before the first touch. Where it is not available the table
// works the same, only slower.
bool adviseHugePages() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return madvise(TranspositionTable, sizeof TranspositionTable, MADV_HUGEPAGE) == 0;
#else
    return false;
#endif
}

const bool TableOnHugePages = adviseHugePages();

// Whether any entry has been stored since the table was last cleared. The
// table starts out zero, so the first game of a process need not clear (and
// first touch) 256 MiB before it can answer START.
bool TableWritten = false;

} // namespace

void resetKeysAndTable() {
    // The draw order (first player's keys, then the second's, pass key last in
    // each) fixes the keys of every later game in the process.
    for (uint64_t& key : ZobristKeys) {
        const uint64_t r1 = static_cast<uint64_t>(drawRandom());
        const uint64_t r2 = static_cast<uint64_t>(drawRandom());
        const uint64_t r3 = static_cast<uint64_t>(drawRandom());
        const uint64_t r4 = static_cast<uint64_t>(drawRandom());
        const uint64_t r5 = static_cast<uint64_t>(drawRandom());
        key = r1 ^ (r2 << 15) ^ (r3 << 30) ^ (r4 << 45) ^ (r5 << 60);
    }
    if (TableWritten) std::memset(TranspositionTable, 0, sizeof TranspositionTable);
    TableWritten = false;
}

uint64_t computeRootKey(const BoardGrid& grid) {
    const int32_t n = Window.windowSize;
    uint64_t key = 0;
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            const int32_t v = grid.cells[r * GridStride + c];
            if (v == 1)
                key ^= zobristKey(0, r + n * c);
            else if (v == -1)
                key ^= zobristKey(1, r + n * c);
        }
    }
    return key;
}

const TTEntry& probeTable() {
    return TranspositionTable[PositionKey & (TableSize - 1)];
}

void storeEntry(int32_t bound, int32_t score, int32_t move, int32_t horizon) {
    TTEntry& slot = TranspositionTable[PositionKey & (TableSize - 1)];
    const uint16_t newHorizon = static_cast<uint16_t>(horizon);
    // A deeper entry keeps its slot whatever position it belongs to; equal depth replaces.
    if (slot.bound != EmptyBound && slot.horizon > newHorizon) return;
    TableWritten = true;
    slot.key = PositionKey;
    slot.score = static_cast<int16_t>(score);
    slot.bound = static_cast<uint16_t>(bound);
    slot.horizon = newHorizon;
    slot.move = static_cast<int16_t>(move);
}
