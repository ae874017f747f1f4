// Fuzz target: arbitrary positions through the move request. The input names
// the board size (5 to 20), the rule, whole board or window, and the stones of
// each colour, trimmed to counts BOARD accepts (fives and longer lines already
// on the board included). The position goes to the engine as a BOARD command;
// the answer must be an empty point of the board, or ERROR Board full. on a
// full board, and the search must leave grid, keys and pattern map as it
// found them (checked in the search hook of FuzzSupport).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "protocol/CommandLoop.h"
#include "protocol/GameRecord.h"

namespace {

// A small fixed depth: two iterations of the alpha-beta search.
constexpr int32_t FuzzDepth = 2;

} // namespace

// Input layout: byte 0 the size (5 + b % 16); byte 1 the rule (b % 3) and, in
// bit 2, the whole board; then two bytes a stone: x (low five bits modulo the
// size, bit 7 the colour) and y (modulo the size). A point named twice keeps
// its first stone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    resetEngine(FuzzDepth);
    const int32_t n = 5 + data[0] % 16;
    const int32_t rule = data[1] % 3;
    const int32_t wholeBoard = (data[1] >> 2) & 1;

    // 1. The two colours' stones in their listed order.
    std::vector<CellIndex> colour[2];
    std::vector<bool> taken(MaxPoints, false);
    for (size_t k = 2; k + 1 < size; k += 2) {
        const CellIndex p = (data[k] & 31) % n + GridStride * (data[k + 1] % n);
        if (taken[p]) continue;
        taken[p] = true;
        colour[data[k] >> 7].push_back(p);
    }
    // 2. The first player has as many stones as the second or one more.
    std::vector<CellIndex>& first = colour[0].size() >= colour[1].size() ? colour[0] : colour[1];
    std::vector<CellIndex>& second = &first == &colour[0] ? colour[1] : colour[0];
    if (first.size() > second.size() + 1) first.resize(second.size() + 1);
    const bool engineFirst = first.size() == second.size();

    // 3. The position as the manager sends it.
    std::string text = "START " + std::to_string(n) + "\nINFO rule " + std::to_string(rule) +
                       "\nINFO static " + std::to_string(wholeBoard) + "\nBOARD\n";
    std::vector<CellIndex> expected;
    for (size_t k = 0; k < first.size(); ++k) {
        expected.push_back(first[k]);
        if (k < second.size()) expected.push_back(second[k]);
    }
    for (size_t k = 0; k < expected.size(); ++k) {
        const bool own = (k % 2 == 0) == engineFirst;
        text += std::to_string(expected[k] % GridStride) + "," +
                std::to_string(expected[k] / GridStride) + "," + (own ? "1" : "2") + "\n";
    }
    text += "DONE\n";
    std::istringstream in(text);
    runCommandLoop(in);

    // 4. OK for START, then the move or, on a full board, the refusal.
    std::vector<std::string> replies;
    for (const std::string& line : takeReplies()) {
        fuzzCheck(isDocumentedLine(line), "undocumented reply \"" + line + "\"");
        if (line.compare(0, 8, "MESSAGE ") != 0) replies.push_back(line);
    }
    fuzzCheck(replies.size() == 2 && replies[0] == "OK", "START and BOARD replies");
    const bool full = expected.size() == size_t(n * n);
    fuzzCheck(Record.moveCount == int32_t(expected.size()) + (full ? 0 : 1), "record length");
    for (size_t k = 0; k < expected.size(); ++k)
        fuzzCheck(Record.moves[k] == expected[k], "the record is not the position sent");
    if (full) {
        fuzzCheck(replies[1] == "ERROR Board full.", "full board: " + replies[1]);
        return 0;
    }
    int32_t x = 0;
    int32_t y = 0;
    fuzzCheck(readMoveLine(replies[1], x, y), "expected a move, got \"" + replies[1] + "\"");
    bool occupied = false;
    for (CellIndex p : expected)
        occupied = occupied || p == x + GridStride * y;
    fuzzCheck(x < n && y < n && !occupied,
              "the move " + replies[1] + " is not an empty point of the board");
    return 0;
}
