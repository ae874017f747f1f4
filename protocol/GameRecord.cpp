/*
 * Gives the shared game record its storage.
 */
#include "protocol/GameRecord.h"

// Zeroed at start: boardSize 0 makes opening steps answer ERROR.
GameRecord Record = {};
