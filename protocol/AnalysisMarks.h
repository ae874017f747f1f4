// What the analysis GUI is shown of a search while it runs: its marks on the
// board (the best move, the moves searched, the losing ones), the best line
// and its value, and, for a ranked request, each rank as a log line.
#pragma once
#include <cstdint>

#include "protocol/GameRecord.h"

// Shows the search of the next move request: ranks > 0 ranks that many root
// moves per finished iteration and marks them all; 0 shows only the best
// move, its value and, where lines are reported anyway, its line.
void startMarks(int32_t ranks);

// Ends what startMarks began, once the request's answer is known: where the
// last best mark named another point (an answer the search did not name,
// such as the heuristic's), the mark is moved to the answer, so that the
// move played is always the one marked.
void endMarks(CellIndex answer);
