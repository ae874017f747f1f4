// How many processors the engine may use.
#pragma once
#include <cstdint>

// Returns how many processors the process may run on (its affinity mask), at
// least 1.
int32_t usableProcessors();
