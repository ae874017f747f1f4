#include "AI/TransTable.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <thread>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include "AI/MoveRequest.h"
#include "protocol/Random.h"

uint64_t ZobristKeys[802];
SEARCH_THREAD uint64_t PositionKey = 0;
uint32_t TableGeneration = 1;
#ifdef __linux__
// Aligned to a huge page (2 MiB).
alignas(2097152) TTSlot TranspositionTable[TableSize];
#else
// Windows object files cannot align a variable beyond 8 KiB, and there is no
// huge-page hint to give there.
alignas(64) TTSlot TranspositionTable[TableSize];
#endif

namespace {

// Returns whether the kernel took the hint. Huge pages make the search's random
// probes cheaper (fewer TLB misses: the bench runs about a third faster with
// them); the hint must be given before the first touch. Where it is not
// available the table works the same, only slower.
bool adviseHugePages() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return madvise(TranspositionTable, sizeof TranspositionTable, MADV_HUGEPAGE) == 0;
#else
    return false;
#endif
}

const bool TableOnHugePages = adviseHugePages();

enum WarmUp : int32_t { WarmUpNone = 0, WarmUpRunning = 1, WarmUpStopping = 2, WarmUpDone = 3 };
std::atomic<int32_t> WarmUpState{WarmUpNone};

void* warmUpTable(void*) {
    constexpr size_t PageSize = 4096;
    volatile char* bytes = reinterpret_cast<volatile char*>(TranspositionTable);
    for (size_t offset = 0; offset < sizeof TranspositionTable; offset += PageSize) {
        if (WarmUpState.load(std::memory_order_relaxed) != WarmUpRunning) break;
        bytes[offset] = bytes[offset];
    }
    // Release: the search, which waits for this, sees every write made here.
    WarmUpState.store(WarmUpDone, std::memory_order_release);
    return nullptr;
}

} // namespace

void startTableWarmUp() {
    int32_t expected = WarmUpNone;
    if (!WarmUpState.compare_exchange_strong(expected, WarmUpRunning)) return;
    pthread_attr_t attributes;
    pthread_t thread;
    // The thread is detached: a process that ends during the warm-up does not wait for it.
    if (pthread_attr_init(&attributes) != 0) {
        WarmUpState.store(WarmUpDone);
        return;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&thread, &attributes, warmUpTable, nullptr) != 0)
        WarmUpState.store(WarmUpDone);
    pthread_attr_destroy(&attributes);
}

void finishTableWarmUp() {
    int32_t expected = WarmUpRunning;
    WarmUpState.compare_exchange_strong(expected, WarmUpStopping);
    if (expected == WarmUpNone) return;
    while (WarmUpState.load(std::memory_order_acquire) != WarmUpDone)
        std::this_thread::yield();
}

void emptyTable() {
    // Generation 0 is never current; once the stamps run out, a real wipe lets
    // them start again (once every 16383 games of a process).
    if (++TableGeneration == GenerationLimit) {
        finishTableWarmUp();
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
    TTSlot& slot = TranspositionTable[PositionKey & (TableSize - 1)];
    const uint16_t newHorizon = static_cast<uint16_t>(horizon);
    // A deeper entry of this game keeps its slot whatever position it belongs
    // to; equal depth replaces.
    const uint64_t old = loadWord(slot.data);
    const uint32_t oldBound = static_cast<uint16_t>(old >> 16);
    if ((oldBound >> BoundBits) == TableGeneration && (oldBound & 3u) != EmptyBound &&
        static_cast<uint16_t>(old >> 32) > newHorizon)
        return;
    const uint64_t data = packEntry(
        static_cast<int16_t>(score),
        static_cast<uint16_t>((TableGeneration << BoundBits) | static_cast<uint32_t>(bound)),
        newHorizon, static_cast<int16_t>(move));
    storeWord(slot.data, data);
    storeWord(slot.keyXorData, PositionKey ^ data);
}

void writeSlot(const TTEntry& entry) {
    TTSlot& slot = TranspositionTable[entry.key & (TableSize - 1)];
    const uint64_t data = packEntry(
        entry.score, static_cast<uint16_t>((TableGeneration << BoundBits) | (entry.bound & 3u)),
        entry.horizon, entry.move);
    storeWord(slot.data, data);
    storeWord(slot.keyXorData, entry.key ^ data);
}
