// Game records in SGF (FF[4], GM[4]), the format Gomoku GUIs and databases
// read: written by the soak tool and the board, read back by the board.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Judge.h"

struct SgfGame {
    int size = 15;
    int rule = 0;             // 0 free style, 1 exactly five, 2 Renju; kept in RU[]
    std::vector<Point> moves; // the first player's stones at even positions
    std::string result;       // RE[]: "B+", "W+", "0" (draw) or "?" (unfinished)
    std::string blackName;    // PB[]
    std::string whiteName;    // PW[]
    std::string date;         // DT[] (YYYY-MM-DD), may be empty
    std::string comment;      // GC[], may be empty
    // C[] of the root node (at 0) and of each move's node (at its number);
    // shorter than moves + 1 when the last nodes have none.
    std::vector<std::string> nodeComments;
};

// Returns the record as one SGF game tree ending in a line feed.
std::string sgfText(const SgfGame& game);

// The longest record parseSgf reads, and how deep the variations along its
// main line may nest: the board reads records sent over HTTP.
constexpr size_t MaxSgfBytes = 1 << 20;
constexpr int MaxSgfDepth = 1000;

// Reads the first game tree of text, following its main line. Returns whether
// it is a Gomoku record whose moves are distinct points of the board, black
// and white in turn; on failure error says why. The board size (SZ, once, in
// the root node, before any move) is fixed before the first stone.
bool parseSgf(const std::string& text, SgfGame& game, std::string& error);

// Returns the RE[] value for the colour that made five (1 first player,
// 2 second) or 0 for a draw.
std::string sgfResult(int winner);

// Returns whether the record was written: a directory target gets one file
// per game named game-NNNN.sgf; any other target is appended to, as an SGF
// collection holds many game trees one after the other.
bool writeSgfRecord(const std::string& target, int number, const SgfGame& game, std::string& error);
