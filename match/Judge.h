// The soak tool's own referee: the board of one game, the win test of each
// rule and the seeded generator that draws openings and time limits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Point {
    int x;
    int y;
};

// The board as the referee sees it: 0 empty, 1 first player, 2 second player.
struct JudgeBoard {
    int size = 0;
    int rule = 0;
    std::vector<int> cells;
    int stones = 0;
};

void clearBoard(JudgeBoard& board, int size, int rule);

// Returns whether (x, y) is on the board and empty.
bool isFreePoint(const JudgeBoard& board, int x, int y);

// Returns whether the stone was placed: only on a free point of the board,
// so that no record or request can write outside it.
bool placeStone(JudgeBoard& board, int x, int y, int colour);

// Returns whether the stone at (x, y) completes a winning line for its colour:
// five or more under rule 0; exactly five for both players under rule 1;
// under rule 2 (or 4) exactly five for the first player, five or more for the second.
// A point off the board or empty makes no win.
bool makesWin(const JudgeBoard& board, int x, int y);

// Returns "x,y".
std::string pointText(Point p);

// Returns the point as players name it on a board of `size` lines: its
// column letter and its row counted from the bottom (a1 the lower left, h8
// the centre of 15 lines); x, y count from the top left.
std::string pointName(Point p, int size);

// A seeded generator with the same sequence on every platform (the standard
// library's distributions are not portable).
struct SoakRandom {
    uint64_t state;
};

// Returns the generator for one game: games are reproducible one by one from
// the seed and their number.
SoakRandom gameRandom(uint64_t seed, int game);

// Returns a number from low to high inclusive.
int randomBetween(SoakRandom& random, int low, int high);

// Returns `count` distinct points near the centre, the first player's stones
// at even positions; none of them makes a win for its colour.
std::vector<Point> drawOpening(SoakRandom& random, int size, int rule, int count);
