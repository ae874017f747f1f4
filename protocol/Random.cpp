/*
 * Steps one shared state; equal seeds replay equal draws.
 */
#include "protocol/Random.h"

static uint32_t RandomState = 0;

void seedRandom(uint32_t seed) {
    RandomState = seed;
}

int32_t drawRandom() {
    RandomState = RandomState * 214013u + 2531011u;
    // The low bits repeat soonest.
    return static_cast<int32_t>((RandomState >> 16) & 0x7fff);
}
