#include <gtest/gtest.h>

#include <cstring>

#include "AI/TransTable.h"
#include "TestBoard.h"
#include "protocol/Random.h"

TEST(TransTableTest, KeysComeFromTheGeneratorInDrawOrder) {
    seedRandom(RandomSeed);
    uint64_t draws[10];
    for (uint64_t& d : draws)
        d = static_cast<uint64_t>(drawRandom());
    seedRandom(RandomSeed);
    resetKeysAndTable();
    EXPECT_EQ(zobristKey(0, 0),
              draws[0] ^ (draws[1] << 15) ^ (draws[2] << 30) ^ (draws[3] << 45) ^ (draws[4] << 60));
    EXPECT_EQ(zobristKey(0, 1),
              draws[5] ^ (draws[6] << 15) ^ (draws[7] << 30) ^ (draws[8] << 45) ^ (draws[9] << 60));
    // 802 keys of five draws each, nothing more.
    const int32_t next = drawRandom();
    seedRandom(RandomSeed);
    for (int32_t i = 0; i < 802 * 5; ++i)
        drawRandom();
    EXPECT_EQ(next, drawRandom());

    uint64_t first[802];
    std::memcpy(first, ZobristKeys, sizeof first);
    resetKeysAndTable();
    int32_t same = 0;
    for (int32_t i = 0; i < 802; ++i)
        same += ZobristKeys[i] == first[i];
    EXPECT_EQ(same, 0) << "a second reset draws new keys";
}

TEST(TransTableTest, ResetEmptiesEverySlot) {
    seedRandom(RandomSeed);
    resetKeysAndTable();
    for (uint64_t key : {uint64_t(0), uint64_t(12345), ~uint64_t(0)}) {
        PositionKey = key;
        storeEntry(Exact, 77, 5, 40);
    }
    // The stores sit in the first, a middle and the last slot. An entry of an
    // earlier game reads exactly as a zeroed slot: the empty board's key is 0,
    // so even its key and move are seen by the search.
    resetKeysAndTable();
    for (uint64_t key : {uint64_t(0), uint64_t(12345), ~uint64_t(0)}) {
        PositionKey = key;
        const TTEntry e = probeTable();
        EXPECT_EQ(e.bound, EmptyBound);
        EXPECT_EQ(e.key, 0u);
        EXPECT_EQ(e.score, 0);
        EXPECT_EQ(e.horizon, 0);
        EXPECT_EQ(e.move, 0);
    }
}

TEST(TransTableTest, EarlierGamesNeitherAnswerNorHoldTheirSlots) {
    seedRandom(RandomSeed);
    resetKeysAndTable();
    PositionKey = 0x5555;
    storeEntry(Exact, 300, 8, 200);
    emptyTable();
    // A shallower store of the new game takes the slot of the old deep entry.
    storeEntry(UpperBound, -7, 2, 5);
    EXPECT_EQ(probeTable().bound, UpperBound);
    EXPECT_EQ(probeTable().score, -7);
    EXPECT_EQ(probeTable().horizon, 5);

    // When the generations run out the table is wiped and they start again.
    PositionKey = 0x6666;
    storeEntry(LowerBound, 40, 3, 60);
    const uint32_t start = TableGeneration;
    for (uint32_t g = start; g + 1 < GenerationLimit; ++g)
        emptyTable();
    EXPECT_EQ(TableGeneration, GenerationLimit - 1);
    EXPECT_EQ(probeTable().bound, EmptyBound);
    for (uint32_t g = 1; g < start; ++g) // back to the generation of the store
        emptyTable();
    emptyTable();
    EXPECT_EQ(TableGeneration, start);
    EXPECT_EQ(probeTable().bound, EmptyBound) << "a wrapped generation finds no old entry";
    EXPECT_EQ(TranspositionTable[0x6666].data, 0u);
}

TEST(TransTableTest, RootKeyIsTheXorOfTheStonesInWindowNumbering) {
    seedRandom(RandomSeed);
    resetKeysAndTable();
    BoardGrid empty = emptyGrid(15);
    EXPECT_EQ(computeRootKey(empty), 0u);

    BoardGrid grid = gridFromRows(7, {
                                         ".......",
                                         "..X....",
                                         "...O...",
                                         ".......",
                                         "......X",
                                     });
    // WindowIndex is row + n * column.
    const uint64_t expected =
        zobristKey(0, 1 + 7 * 2) ^ zobristKey(1, 2 + 7 * 3) ^ zobristKey(0, 4 + 7 * 6);
    EXPECT_EQ(computeRootKey(grid), expected);

    // The same stones in a larger window are numbered differently, and stones
    // outside the window do not count.
    Window.windowSize = 8;
    EXPECT_NE(computeRootKey(grid), expected);
    Window.windowSize = 5;
    EXPECT_EQ(computeRootKey(grid), zobristKey(0, 1 + 5 * 2) ^ zobristKey(1, 2 + 5 * 3));
}

TEST(TransTableTest, SlotIsTheLow24BitsAndTheKeyTellsPositionsApart) {
    seedRandom(RandomSeed);
    resetKeysAndTable();
    const uint64_t a = 0x0123456789abcdefULL;
    const uint64_t b = a ^ (uint64_t(1) << 24) ^ (uint64_t(1) << 63);
    PositionKey = a;
    storeEntry(LowerBound, -321, 17, 12);
    PositionKey = b;
    const TTEntry slot = probeTable();
    const TTSlot& stored = TranspositionTable[a & 0xffffff];
    EXPECT_EQ(stored.keyXorData ^ stored.data, a);
    EXPECT_EQ(slot.key, a);
    EXPECT_NE(slot.key, PositionKey);
    EXPECT_EQ(slot.score, -321);
    EXPECT_EQ(slot.bound, LowerBound);
    EXPECT_EQ(slot.horizon, 12);
    EXPECT_EQ(slot.move, 17);
}

TEST(TransTableTest, DeeperEntriesKeepTheirSlot) {
    seedRandom(RandomSeed);
    resetKeysAndTable();
    const uint64_t owner = 0xfeed000000abcdefULL;
    const uint64_t other = 0x1234000000abcdefULL;
    PositionKey = owner;
    storeEntry(Exact, 100, 3, 30);

    // Shallower: another position's store of horizon 29 is dropped.
    PositionKey = other;
    storeEntry(UpperBound, -50, 9, 29);
    EXPECT_EQ(probeTable().key, owner);
    EXPECT_EQ(probeTable().score, 100);
    EXPECT_EQ(probeTable().horizon, 30);

    // Equal horizon replaces all five fields.
    storeEntry(UpperBound, -50, -1, 30);
    const TTEntry slot = probeTable();
    EXPECT_EQ(slot.key, other);
    EXPECT_EQ(slot.score, -50);
    EXPECT_EQ(slot.bound, UpperBound);
    EXPECT_EQ(slot.horizon, 30);
    EXPECT_EQ(slot.move, -1);

    // An empty slot takes any store, horizon 0 included.
    PositionKey = 0x77;
    ASSERT_EQ(probeTable().bound, EmptyBound);
    storeEntry(Exact, 9990, 4, 0);
    EXPECT_EQ(probeTable().key, 0x77u);
    EXPECT_EQ(probeTable().score, 9990);
    EXPECT_EQ(probeTable().bound, Exact);
}
