/*
 * Recomputes the seeded generator's first five states and checks each draw against bits 16 to 30.
 */
#include <gtest/gtest.h>

#include "protocol/Random.h"

TEST(RandomTest, FirstDrawsFollowTheGenerator) {
    seedRandom(RandomSeed);
    uint32_t state = RandomSeed;
    for (int i = 0; i < 5; ++i) {
        state = state * 214013u + 2531011u;
        EXPECT_EQ(drawRandom(), static_cast<int32_t>((state >> 16) & 0x7fff));
    }
}
