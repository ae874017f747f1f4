// Game records in SGF (FF[4], GM[4]), the format Gomoku GUIs and databases
// read: written by the soak tool and the board, read back by the board, whole:
// the game tree with its variations, set-up stones (AB, AW, AE, PL), comments
// and every property of the root.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Judge.h"

struct SgfProperty {
    std::string name;
    std::vector<std::string> values;
};

// A node of the game tree: the move it plays (none at the root), its C[]
// comment, its other properties as read, and the nodes after it, the first
// of them the main line.
struct SgfNode {
    Point move{-1, -1};
    int colour = 0; // of the move: 1 black, 2 white; 0 at the root
    std::string comment;
    std::vector<SgfProperty> properties;
    std::vector<int> children; // indexes into SgfGame::tree
};

struct SgfGame {
    int size = 15;
    int rule = 0; // 0 free style, 1 exactly five, 2 Renju; kept in RU[]
    // The main line after the set-up, the stones of the first to move at even positions.
    std::vector<Point> moves;
    std::string result;    // RE[]: "B+", "W+", "0" (draw) or "?" (unfinished)
    std::string blackName; // PB[]
    std::string whiteName; // PW[]
    std::string date;      // DT[] (YYYY-MM-DD), may be empty
    std::string comment;   // GC[], may be empty
    // C[] of the root node (at 0) and of each main-line move's node (at its
    // number); shorter than moves + 1 when the last nodes have none.
    std::vector<std::string> nodeComments;
    // The stones set up in the root (AB and AW, less AE) and the colour of the
    // first move (PL, or the one the set-up implies): Black with as many black
    // stones as white, White with one black stone more.
    std::vector<Point> setupBlack;
    std::vector<Point> setupWhite;
    int firstColour = 1;
    // The root's properties that none of the fields above holds, as read.
    std::vector<SgfProperty> rootProperties;
    // The whole tree, tree[0] the root; when empty the record is the main
    // line alone (moves and nodeComments), as the soak tool and the board's
    // game write it.
    std::vector<SgfNode> tree;
};

// Returns the record as one SGF game tree ending in a line feed.
std::string sgfText(const SgfGame& game);

// The longest record parseSgf reads, how deep its variations may nest, how
// many lines of play (leaves of the tree) it may hold and the longest
// property value (a comment, say): the board reads records sent over HTTP.
constexpr size_t MaxSgfBytes = 1 << 20;
constexpr int MaxSgfDepth = 1000;
constexpr int MaxSgfLines = 500;
constexpr size_t MaxSgfValueBytes = 64 << 10;

// Reads the first game tree of text, whole; its values are read as UTF-8,
// or as Latin-1 where the root's CA[] names that character set (they are
// then kept as UTF-8, as every record the board writes is). Returns whether it is a Gomoku
// record the board can show: the size (SZ, once, in the root) 5 to 20, set-up
// stones only in the root, a position a game from the empty board reaches
// (Black begins, the players take turns), and on every line of play moves on
// free points, black and white in turn. On failure error says why.
bool parseSgf(const std::string& text, SgfGame& game, std::string& error);

// Splits a collection (game trees one after the other, as an SGF file may
// hold many games) into the text of each tree, whole, in order; what follows
// the last tree is not read. Returns false, with the reason, when the text is
// no record, is longer than MaxSgfBytes, holds more than MaxSgfGames trees or
// a tree that does not end.
constexpr size_t MaxSgfGames = 1000;
bool sgfGameTexts(const std::string& text, std::vector<std::string>& games, std::string& error);

// The marks of a node the board draws: LB (a label, in text), TR (triangle),
// SQ (square), CR (circle) and MA (cross), each on one point; a value of
// two points "aa:cc" marks the rectangle between them. Values off the board
// are left out, and so are marks beyond MaxSgfMarks.
struct SgfMark {
    std::string kind;
    Point at{-1, -1};
    std::string text; // of a label
};
constexpr size_t MaxSgfMarks = 2000;
std::vector<SgfMark> sgfMarks(const std::vector<SgfProperty>& properties, int size);
// The properties that hold `marks`, one for each kind in the order first
// met, each point on its own; sgfMarks reads them back as they were.
std::vector<SgfProperty> sgfMarkProperties(const std::vector<SgfMark>& marks);
// Returns whether a property is one of a node's marks (LB, TR, SQ, CR, MA).
bool sgfMarkProperty(const std::string& name);

// Returns the RE[] value for the colour that made five (1 first player,
// 2 second) or 0 for a draw.
std::string sgfResult(int winner);

// Returns whether a root property is one sgfText writes from SgfGame's own
// fields (FF, GM, SZ, AB, ...), so that rootProperties cannot carry it.
bool sgfOwnRootProperty(const std::string& name);

// Returns whether the record was written: a directory target gets one file
// per game named game-NNNN.sgf; any other target is appended to, as an SGF
// collection holds many game trees one after the other.
bool writeSgfRecord(const std::string& target, int number, const SgfGame& game, std::string& error);
