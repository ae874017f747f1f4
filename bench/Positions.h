// The bench's positions mode: users' own positions searched to a fixed depth.
#pragma once
#include <cstdint>

// Searches every position of the file to the given depth and prints what the
// engine reports for each; returns the exit status (1 if any line was refused).
int runPositions(const char* path, int32_t depth);
