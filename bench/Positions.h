// The bench's positions mode: users' own positions searched to a fixed depth.
#pragma once
#include <cstdint>

// Searches every position of the file to the given depth, ranking that many
// root moves per iteration, and prints what the engine reports for each, its
// expected lines too when asked (always with more than one rank); returns the
// exit status (1 if any line was refused).
int runPositions(const char* path, int32_t depth, int32_t ranks, bool lines);

// Prints the lines of the last search reported for iteration depth d (0: the
// forced win by fours), as the engine writes them but without the time.
void printLines(int32_t depth);
