// The Soosorv-8 opening under Renju: the first player places three stones as
// one of the 26 canonical openings, either player may take the other side
// after them, White plays the fourth stone and names how many fifth stones
// Black must offer (1 to 8), either player may take the other side again,
// Black offers that many fifth stones, no two symmetrical, and White keeps
// one. Each decision is the engine's own search within the request's budget.
#pragma once
#include <cstdint>

#include "protocol/GameRecord.h"

// The most fifth stones White may ask for.
constexpr int32_t SoosorvMaxOffers = 8;

// White to move after three stones takes Black only when the search gives
// White less than minus this: White still names the offers and keeps the
// fifth stone best for it, which takes back much of Black's lead.
constexpr int32_t SoosorvSwapMargin = 10;

// The number of offers White names grows by one for each this many points of
// Black's score after the fourth stone: one offer while Black stands
// SoosorvSwapMargin behind or worse, three at an even score, all eight from
// 25 up (Black's view, Black to move).
constexpr int32_t SoosorvOfferStep = 5;

// Black keeps its side after the fourth stone when the weakest of the fifth
// stones it would offer still scores at least this (Black's view, Black to
// move): White keeps that one.
constexpr int32_t SoosorvKeepBlack = 0;

// Returns whether the fifth stones a and b are symmetrical after the four
// stones (in move order) on a board of the size: a symmetry of the board maps
// Black's two stones onto themselves, White's two onto themselves and a onto
// b (a point is symmetrical to itself).
bool fifthsSymmetrical(const CellIndex* four, CellIndex a, CellIndex b, int32_t boardSize);

// Returns whether a Black stone on p is forbidden after the stones (in move
// order) on the current board, under the current rule.
bool forbiddenToBlack(const CellIndex* stones, int32_t count, CellIndex p);

// The decisions, each searching within the request's budget; a STOP ends one
// with what it has. Each leaves the record holding the stones it was given
// and the stones it placed.

// The first three stones: a canonical opening, turned at random, the one that
// reads closest to even of those searched.
void proposeSoosorvOpening(CellIndex stones[3]);

// After three stones, White to move: returns whether the engine takes Black.
bool soosorvTakesBlack(const CellIndex* three);

// After three stones, as White: returns the fourth stone and sets offers to
// the number of fifth stones Black must offer.
CellIndex soosorvFourth(const CellIndex* three, int32_t& offers);

// After four stones and the number named: returns whether the engine takes
// White (and keeps one of the other's offers) rather than offering as Black.
bool soosorvTakesWhite(const CellIndex* four, int32_t offers);

// As Black after four stones: fills fifths with that many fifth stones, no
// two symmetrical, none forbidden, Black's best by search.
void soosorvOffers(const CellIndex* four, int32_t offers, CellIndex* fifths);

// As White after four stones: returns the offered fifth stone best for
// White, which the record then holds as the fifth.
CellIndex soosorvKeep(const CellIndex* four, const CellIndex* fifths, int32_t count);
