#include "AI/TransTable.h"

#include <algorithm>
#include <cstring>
#ifdef __linux__
#include <pthread.h>
#include <sys/mman.h>
#endif

#include "AI/MoveRequest.h"
#include "protocol/Random.h"

uint64_t ZobristKeys[802];
uint64_t PositionKey = 0;
uint32_t TableGeneration = 1;
#ifdef __linux__
// Page-aligned so that the background prefault covers whole pages of the table alone.
alignas(4096) TTEntry TranspositionTable[TableSize];
#else
TTEntry TranspositionTable[TableSize];
#endif

void emptyTable() {
    // Generation 0 is never current; once the stamps run out, a real wipe lets
    // them start again (once every 16383 games of a process).
    if (++TableGeneration == GenerationLimit) {
        std::memset(TranspositionTable, 0, sizeof TranspositionTable);
        TableGeneration = 1;
    }
}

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
    emptyTable();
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

void storeEntry(int32_t bound, int32_t score, int32_t move, int32_t horizon) {
    TTEntry& slot = TranspositionTable[PositionKey & (TableSize - 1)];
    const uint16_t newHorizon = static_cast<uint16_t>(horizon);
    // A deeper entry of this game keeps its slot whatever position it belongs
    // to; equal depth replaces.
    if ((slot.bound >> BoundBits) == TableGeneration && (slot.bound & 3u) != EmptyBound &&
        slot.horizon > newHorizon)
        return;
    slot.key = PositionKey;
    slot.score = static_cast<int16_t>(score);
    slot.bound =
        static_cast<uint16_t>((TableGeneration << BoundBits) | static_cast<uint32_t>(bound));
    slot.horizon = newHorizon;
    slot.move = static_cast<int16_t>(move);
}

void writeSlot(const TTEntry& entry) {
    TTEntry& slot = TranspositionTable[entry.key & (TableSize - 1)];
    slot = entry;
    slot.bound = static_cast<uint16_t>((TableGeneration << BoundBits) | (entry.bound & 3u));
}

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
namespace {

// Asks the kernel to map every page of the table, two megabytes at a time.
// The kernel fills missing pages with zeros and leaves mapped ones as they
// are, so this runs beside a search without touching any entry it reads or
// writes. It runs at the engine's own priority: it holds the process's
// memory-map lock for a chunk at a time, and a thread of the idle class,
// starved on a busy machine, stalled the search's own thread starts and
// allocations behind that lock for hundreds of milliseconds. No huge-page
// hint: with it the kernel may stop the faulting thread to compact memory, a
// stall that lands in a search when the search gets to a page first.
void* prefaultTable(void*) {
    constexpr size_t Chunk = size_t(2) << 20;
    char* base = reinterpret_cast<char*>(TranspositionTable);
    for (size_t offset = 0; offset < sizeof TranspositionTable; offset += Chunk) {
        const size_t length = std::min(Chunk, sizeof TranspositionTable - offset);
        if (madvise(base + offset, length, MADV_POPULATE_WRITE) != 0) break;
    }
    return nullptr;
}

} // namespace

void startTablePrefault() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // Without the thread the pages are mapped on first use, as before.
    (void)pthread_create(&thread, &attributes, prefaultTable, nullptr);
    pthread_attr_destroy(&attributes);
}
#else
void startTablePrefault() {}
#endif
