#include "AI/TransTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#ifdef __linux__
#include <pthread.h>
#include <sys/mman.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older C library headers lack it
#endif
#endif

#include "AI/MoveRequest.h"
#include "protocol/Random.h"

uint64_t ZobristKeys[802];
SEARCH_THREAD uint64_t PositionKey = 0;
uint32_t TableGeneration = 1;
uint64_t SlotsInMemory = UINT64_MAX;
#if defined(__EMSCRIPTEN__)
uint64_t TableMask = 0;

namespace {

// Returns the largest table of up to 256 MiB the browser grants, zeroed, and
// sets TableMask for it. Below 1 MiB the engine could not search either.
TTSlot* allocateTable() {
    constexpr uint64_t FewestSlots = uint64_t(1) << 16;
    for (uint64_t slots = TableSize; slots >= FewestSlots; slots /= 2) {
        void* table = std::calloc(slots, sizeof(TTSlot));
        if (table == nullptr) continue;
        TableMask = slots - 1;
        return static_cast<TTSlot*>(table);
    }
    std::abort();
}

} // namespace

// Allocated before main: the engine's first line can then say what it got.
TTSlot* TranspositionTable = allocateTable();
#elif defined(__linux__)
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

// The table is brought in a few huge pages at a time: each call holds the
// process's memory map, and a thread or an allocation made meanwhile must not
// wait for the whole table. Between two chunks the thread can also be stopped
// and run its SIGCONT handler (a signal waits for the end of a call, and a
// continue noted only after the whole table would date the first request
// after work that was on its clock), and START can see a request come in.
constexpr uint64_t PrepareChunk = uint64_t(4) << 20;

// Bytes of the table brought in from its start, by the calling thread, before
// the rest (if any) was handed to a thread of its own; only ever grows.
uint64_t PreparedBytes = 0;
bool PreparedAlongside = false;

#if defined(__linux__)
// Whether the kernel brings the pages in itself (one call per chunk instead
// of a fault per page, the huge pages of the hint made there and then); set
// false at the first refusal (an older kernel).
bool KernelPopulates = true;
#endif

// Brings the bytes [at, at + size) of the table into memory.
void prepareChunk(uint64_t at, uint64_t size) {
    char* const table = reinterpret_cast<char*>(TranspositionTable);
#if defined(__linux__)
    if (KernelPopulates && madvise(table + at, size, MADV_POPULATE_WRITE) == 0) return;
    KernelPopulates = false;
#endif
    // Windows, where the table's pages are committed with the program's image
    // but each is only allocated at its first touch (no huge pages there), or
    // a kernel that refused: one write per page. A zeroed slot is empty in
    // every game, and no game has stored anything in a page not yet brought in.
    for (uint64_t offset = 0; offset < size; offset += 4096)
        table[at + offset] = 0;
}

} // namespace

void prepareTableAlongside() {
    if (PreparedAlongside || PreparedBytes >= tableBytes()) return;
#if defined(__linux__)
    PreparedAlongside = true;
    // Only the kernel's populate may run beside the search: it brings in pages
    // not yet there and never writes a slot, where a write per page would.
    // Where it cannot, the search faults the pages in itself.
    if (!KernelPopulates) return;
    // The searches keep to what is in memory until the thread has brought in
    // the rest, in order from where START stopped.
    __atomic_store_n(&SlotsInMemory, PreparedBytes / sizeof(TTSlot), __ATOMIC_RELAXED);
    pthread_t thread;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        __atomic_store_n(&SlotsInMemory, UINT64_MAX, __ATOMIC_RELAXED);
        return;
    }
    if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) != 0 ||
        pthread_create(
            &thread, &attributes,
            [](void*) -> void* {
                char* const table = reinterpret_cast<char*>(TranspositionTable);
                for (uint64_t at = PreparedBytes; at < tableBytes(); at += PrepareChunk) {
                    const uint64_t size = std::min(PrepareChunk, tableBytes() - at);
                    if (madvise(table + at, size, MADV_POPULATE_WRITE) != 0) break;
                    __atomic_store_n(&SlotsInMemory, (at + size) / sizeof(TTSlot),
                                     __ATOMIC_RELAXED);
                }
                // All of it, or what a refusal left for the searches to fault in.
                __atomic_store_n(&SlotsInMemory, UINT64_MAX, __ATOMIC_RELAXED);
                return nullptr;
            },
            nullptr) != 0)
        __atomic_store_n(&SlotsInMemory, UINT64_MAX, __ATOMIC_RELAXED);
    pthread_attr_destroy(&attributes);
#else
    prepareTable();
#endif
}

bool prepareTable(bool (*requestWaiting)()) {
    while (!PreparedAlongside && PreparedBytes < tableBytes()) {
        if (requestWaiting != nullptr && requestWaiting()) return false;
        const uint64_t size = std::min(PrepareChunk, tableBytes() - PreparedBytes);
        prepareChunk(PreparedBytes, size);
        PreparedBytes += size;
    }
    return true;
}

void emptyTable() {
    // Generation 0 is never current; once the stamps run out, a real wipe lets
    // them start again (once every 16383 games of a process).
    if (++TableGeneration == GenerationLimit) {
        std::memset(TranspositionTable, 0, tableBytes());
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
    const uint64_t index = PositionKey & TableMask;
    if (!slotInMemory(index)) return;
    TTSlot& slot = TranspositionTable[index];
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
    const uint64_t index = entry.key & TableMask;
    if (!slotInMemory(index)) return;
    TTSlot& slot = TranspositionTable[index];
    const uint64_t data = packEntry(
        entry.score, static_cast<uint16_t>((TableGeneration << BoundBits) | (entry.bound & 3u)),
        entry.horizon, entry.move);
    storeWord(slot.data, data);
    storeWord(slot.keyXorData, entry.key ^ data);
}
