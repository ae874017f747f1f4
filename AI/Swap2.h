// The swap2 opening: the three stones the first player proposes, and the
// choices of either player after them, each decided by the engine's own
// search within the move's budget.
#pragma once
#include <cstdint>

#include "protocol/GameRecord.h"

// What the engine answers to a swap2 decision: a swap, or the stones it
// places (three at the start, one or two after three, one after five).
struct Swap2Answer {
    bool swap;
    int32_t count;
    CellIndex stones[3];
};

// A searched score (the side to move's view, as the search reports it)
// within this much of zero counts as even: the openings near the centre all
// score within 7, a White stone lost in a corner costs White about 14.
constexpr int32_t Swap2EvenMargin = 10;

// Five stones placed, White to move: the engine's own games from there are
// even when the search gives White about this score, not 0. Over 120 games
// of the engine against itself from five stones drawn near the centre (300 ms
// a move, exactly five and free style), scored at depth 8, Black won 80 % of
// those White scored from -5 to 0, 54 % from 0 to 5, 41 % from 5 to 10 and 9 %
// from 10 to 20 (a logistic fit puts even at 3); over the 86 five-stone
// openings of 100 swap2 games made with that 3, Black still won 59 %, and the
// fit put even at 5.
constexpr int32_t Swap2FiveEven = 5;

// Two stones are placed after three only when a fifth stone leaves White's
// score within this much of Swap2FiveEven: further off, the first player's
// choice of side wins most games.
constexpr int32_t Swap2FiveMargin = 3;

// The most fifth stones weighed for that: Black's best moves, ranked; the
// few of them that read closest to even are searched again from the five
// stones, as the first player will search them.
constexpr int32_t Swap2FifthChoices = 8;
constexpr int32_t Swap2FifthChecks = 3;

// A decision rests on a search's score only when its last whole iteration
// went this deep (or it found the game decided): the first iterations swing
// with whose move comes last. Three Black stones in the corners of 20 lines
// against White's in the centre score 5, 29, 20, 24, 23, 30 at depths 1 to
// 6; the searches of a decision within a 200 ms budget reach depth 4 to 6.
constexpr int32_t Swap2TrustedDepth = 4;

// One opening of the book: Black's first stone in the centre, White's and
// Black's next ones at these offsets from it, and the score the search gave
// White to move there on 15 and on 20 lines.
struct Swap2Opening {
    int8_t whiteX, whiteY;
    int8_t blackX, blackY;
    int16_t score15, score20;
};
extern const Swap2Opening Swap2Book[];
extern const int32_t Swap2BookSize;

// Returns the engine's decision on the stones placed so far (0, 3 or 5, in
// move order: Black, White, Black, ...) on the current board, searching
// within the request's budget; the record is left holding the stones.
Swap2Answer decideSwap2(const CellIndex* stones, int32_t count);

// Returns the score for White to move after Black's centre stone and the
// given White and Black stones, searched to the depth on a board of the size
// (for checking the book).
int32_t scoreOpening(int32_t boardSize, int32_t whiteX, int32_t whiteY, int32_t blackX,
                     int32_t blackY, int32_t depth);

// The pieces the opening decisions share (swap2 here, the Soosorv openings
// in Soosorv.cpp).

// What one search of a decision found: the side to move's score (a forced
// win of its own counts as won), its move, and whether the search went deep
// enough for the decision to rest on the score.
struct Searched {
    int32_t score;
    CellIndex best;
    bool trusted;
};

// Starts a decision on the request's budget, from the request's arrival;
// returns the deadline (steady-clock tick) of the whole decision.
int64_t startDecision();

// Returns whether the manager's STOP has ended the decision: no search is
// started after it, and the decision answers with what it has.
bool decisionStopped();

// The deadline of the decision's next search: an equal share of what is
// left of the decision's budget for each of the searches still to run.
int64_t shareOf(int64_t deadline, int32_t searchesLeft);

// Makes the record hold exactly the stones, in move order.
void setRecord(const CellIndex* stones, int32_t count);

// Searches the record as it stands, the side to move being the engine, until
// the deadline on the decision's clock, ranking that many root moves.
Searched searchRecord(int64_t deadline, int32_t ranks);

// Searches the record as it stands, the side to move being the engine, with
// its best moves ranked, until the deadline; fills moves and scores
// (the side to move's view, best first) from the deepest iteration that
// ranked the most moves, and returns how many.
int32_t rankRecord(int64_t deadline, int32_t ranks, CellIndex* moves, int32_t* scores);

// The proposals' own random numbers: the engine's sequence fixes its position
// keys, so it is left alone, and a fresh process must not propose what the
// last one did.
uint64_t proposalRandom();

// Turns or mirrors the offset (x, y) by one of the square's eight symmetries
// (0..7; bit 0 mirrors x, bit 1 mirrors y, bit 2 swaps them, in that order).
void transformOffset(int32_t symmetry, int32_t& x, int32_t& y);
