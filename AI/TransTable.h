// Position keys and the transposition table, which persists over a game.
#pragma once
#include <cstdint>

#include "AI/SearchControl.h"
#include "protocol/GameRecord.h"

enum BoundType : uint16_t { EmptyBound = 0, Exact = 1, UpperBound = 2, LowerBound = 3 };

struct TTEntry {
    uint64_t key;
    int16_t score;
    // In the table the low two bits are the BoundType and the rest the game
    // generation of the store; an entry read through probeTable holds the
    // BoundType alone.
    uint16_t bound;
    uint16_t horizon; // moveCount + ply + remaining depth of the stored search
    int16_t move;
};

// A slot as stored: the entry's fields packed into one word (score, bound,
// horizon, move from the low bits up) and its key XOR that word. Search
// threads share the table without locks, each word written and read whole,
// so two threads writing one slot at once can leave the words of two
// different entries in it; such a slot decodes to a key that matches neither
// position and is never taken for a hit.
struct TTSlot {
    uint64_t keyXorData;
    uint64_t data;
};

constexpr int32_t TableBits = 24;
constexpr uint64_t TableSize = uint64_t(1) << TableBits;
constexpr int32_t PassKeyIndex = 400;

// Key of colour c (0 first player, 1 second) at WindowIndex p is ZobristKeys[c * 401 + p];
// p = 400 is that colour's pass key.
extern uint64_t ZobristKeys[802];
extern SEARCH_THREAD uint64_t PositionKey; // of the position this thread searches
#ifdef __EMSCRIPTEN__
// A browser may refuse the WebAssembly engine 256 MiB: there the table is
// allocated at start-up, halved until the allocation succeeds. TableMask is
// one less than its slot count.
extern TTSlot* TranspositionTable;
extern uint64_t TableMask;
#else
extern TTSlot TranspositionTable[TableSize];
constexpr uint64_t TableMask = TableSize - 1;
#endif

// The slots a search may touch: every one, except while the table is brought
// into memory beside a search, where only the slots before this many are (a
// search that touched a page not yet in would wait for the system to bring
// it in: up to milliseconds a page on a cold machine, where the first search
// of a process would spend most of its time so). Written by the thread that
// brings the table in, read by the searches; a slot beyond reads as empty and
// takes no store, and the prefetch of one (a hint) never waits.
extern uint64_t SlotsInMemory;

// Returns whether a search may touch the slot at index.
inline bool slotInMemory(uint64_t index) {
    return index < __atomic_load_n(&SlotsInMemory, __ATOMIC_RELAXED);
}

// Returns the size of the table in bytes (256 MiB, less only where it had to shrink).
inline uint64_t tableBytes() {
    return (TableMask + 1) * sizeof(TTSlot);
}

// Entries stored in an earlier game carry another generation and read as
// empty, so a new game empties the table without touching its 256 MiB.
// Generation 0 is never current: a zeroed slot is empty in every game.
constexpr uint32_t BoundBits = 2;
constexpr uint32_t GenerationLimit = uint32_t(1) << (16 - BoundBits);
extern uint32_t TableGeneration;

// Draws fresh keys from the engine's generator and empties the table.
void resetKeysAndTable();
// Empties the table for a new game (keys unchanged).
void emptyTable();
// Brings every page of the table into memory, as the first writes to them
// would, so that no search pays the system's first-touch work (allocating and
// zeroing the pages, making huge pages for them); only what no earlier call
// brought in is done again. Call it where the table holds nothing the next
// search needs (at a new game): it may leave a slot zeroed, which reads as
// empty. The table comes in a few MiB at a time; before each part
// requestWaiting, when given, is asked whether a move request has come, and
// if one has, the call returns false, leaving the rest for
// prepareTableAlongside (a manager that did not wait for OK counts this work
// in its first move). Returns true once the whole table is in.
bool prepareTable(bool (*requestWaiting)() = nullptr);

// The same, for a new game whose first request is already waiting (a judge
// that writes everything at once counts this work in the first move): where
// the system can bring the pages in by itself, a thread of its own asks it to
// for what is not in yet while the search goes on, and the search meanwhile
// faults in what it touches first; elsewhere it is prepareTable.
void prepareTableAlongside();
// Returns the key of the grid's n x n block (n = windowSize).
uint64_t computeRootKey(const BoardGrid& grid);
// Writes PositionKey and the values into its slot unless a deeper entry holds it.
void storeEntry(int32_t bound, int32_t score, int32_t move, int32_t horizon);
// Writes the entry into the slot of its key, whatever the slot holds.
void writeSlot(const TTEntry& entry);

// Relaxed atomic accesses: a plain move on the processors the engine runs
// on, and no data race for the language or ThreadSanitizer.
inline uint64_t loadWord(const uint64_t& word) {
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}
inline void storeWord(uint64_t& word, uint64_t value) {
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

// Returns the data word of an entry's fields (bound as stored, with its generation).
inline uint64_t packEntry(int16_t score, uint16_t bound, uint16_t horizon, int16_t move) {
    return uint64_t(uint16_t(score)) | uint64_t(bound) << 16 | uint64_t(horizon) << 32 |
           uint64_t(uint16_t(move)) << 48;
}

// Returns the entry in the slot of PositionKey, all zero when the slot is
// empty for this game; a hit only if its key equals PositionKey.
inline TTEntry probeTable() {
    const uint64_t index = PositionKey & TableMask;
    if (!slotInMemory(index)) return TTEntry{0, 0, EmptyBound, 0, 0};
    const TTSlot& slot = TranspositionTable[index];
    const uint64_t data = loadWord(slot.data);
    const uint64_t check = loadWord(slot.keyXorData);
    const uint16_t bound = static_cast<uint16_t>(data >> 16);
    if ((bound >> BoundBits) != TableGeneration) return TTEntry{0, 0, EmptyBound, 0, 0};
    return TTEntry{check ^ data, static_cast<int16_t>(data),
                   static_cast<uint16_t>(bound & ((1u << BoundBits) - 1)),
                   static_cast<uint16_t>(data >> 32), static_cast<int16_t>(data >> 48)};
}

// Starts loading the slot of a position the search is about to visit: the
// table is far larger than the caches, so a probe waits on memory unless the
// load was started while other work was still to be done.
inline void prefetchSlot(uint64_t key) {
#if defined(__GNUC__)
    __builtin_prefetch(&TranspositionTable[key & TableMask]);
#else
    (void)key;
#endif
}

// Returns the key of colour index c (0 or 1) at point p (400 for a pass).
inline uint64_t zobristKey(int32_t c, int32_t p) {
    return ZobristKeys[c * 401 + p];
}
