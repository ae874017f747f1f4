#include "AI/TransTable.h"

#include <algorithm>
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

bool TablePrepared = false;

// Returns whether the kernel brought the whole table in itself: one call
// instead of a fault per page, the huge pages of the hint made there and then.
bool populateTable() {
#if defined(__linux__)
    return madvise(TranspositionTable, sizeof TranspositionTable, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

} // namespace

void prepareTableAlongside() {
#if defined(__linux__)
    if (TablePrepared) return;
    TablePrepared = true;
    // The kernel brings the pages in; it never writes a slot the search has
    // written (it only brings in pages not yet there), so nothing in the
    // table changes under the search. Where it cannot, the search faults the
    // pages in itself.
    pthread_t thread;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_create(
        &thread, &attributes,
        [](void*) -> void* {
            // A few huge pages per call: the call holds the process's memory
            // map, and a thread or an allocation the search makes meanwhile
            // must not wait for the whole table.
            constexpr size_t Chunk = size_t(4) << 20;
            char* const table = reinterpret_cast<char*>(TranspositionTable);
            for (size_t at = 0; at < sizeof TranspositionTable; at += Chunk)
                if (madvise(table + at, std::min(Chunk, sizeof TranspositionTable - at),
                            MADV_POPULATE_WRITE) != 0)
                    break;
            return nullptr;
        },
        nullptr);
    pthread_attr_destroy(&attributes);
#else
    prepareTable();
#endif
}

void prepareTable() {
    if (TablePrepared) return;
    TablePrepared = true;
    if (populateTable()) return;
    // An older kernel, or Windows, where the table's pages are committed with
    // the program's image but each is only allocated at its first touch (no
    // huge pages there: 65,536 of them). One write per page; a zeroed slot is
    // empty in every game.
    constexpr uint64_t SlotsPerPage = 4096 / sizeof(TTSlot);
    for (uint64_t i = 0; i <= TableMask; i += SlotsPerPage)
        TranspositionTable[i] = TTSlot{};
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
    TTSlot& slot = TranspositionTable[PositionKey & TableMask];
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
    TTSlot& slot = TranspositionTable[entry.key & TableMask];
    const uint64_t data = packEntry(
        entry.score, static_cast<uint16_t>((TableGeneration << BoundBits) | (entry.bound & 3u)),
        entry.horizon, entry.move);
    storeWord(slot.data, data);
    storeWord(slot.keyXorData, entry.key ^ data);
}
