// The engine's single pseudo-random sequence (a 32-bit linear congruential
// generator); position keys and the heuristic chooser both draw from it.
#pragma once
#include <cstdint>

constexpr uint32_t RandomSeed = 1232356;

void seedRandom(uint32_t seed);
// Returns the next number of the sequence, 0..32767.
int32_t drawRandom();
