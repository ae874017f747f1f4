// Fuzz target: arbitrary bytes as an SGF record, as the board reads one sent
// over HTTP. A refused record must say why; an accepted one must hold a size
// of 5 to 20, set-up stones and, on every line of its tree, moves on distinct
// points of that board in turn, and read back the same, tree, set-up and root
// properties, from the text written for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Judge.h"
#include "Sgf.h"

namespace {

bool sameProperties(const std::vector<SgfProperty>& a, const std::vector<SgfProperty>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].name != b[k].name || a[k].values != b[k].values) return false;
    return true;
}

bool samePoints(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].x != b[k].x || a[k].y != b[k].y) return false;
    return true;
}

// Every line of the tree replays through the referee from the set-up.
void checkLines(const SgfGame& game, JudgeBoard& board, int node, int depth) {
    fuzzCheck(depth <= game.size * game.size, "a line longer than the board has points");
    for (int child : game.tree[static_cast<size_t>(node)].children) {
        const SgfNode& next = game.tree[static_cast<size_t>(child)];
        const int expected = node == 0 ? game.firstColour : 3 - game.tree[node].colour;
        fuzzCheck(next.colour == expected, "colours do not alternate");
        fuzzCheck(placeStone(board, next.move.x, next.move.y, next.colour),
                  "move " + std::to_string(depth + 1) + " " + pointText(next.move) +
                      " is no free point");
        makesWin(board, next.move.x, next.move.y);
        checkLines(game, board, child, depth + 1);
        board.cells[static_cast<size_t>(next.move.x + board.size * next.move.y)] = 0;
        --board.stones;
    }
}

void checkSameTree(const SgfGame& a, const SgfGame& b, int na, int nb) {
    const SgfNode& x = a.tree[static_cast<size_t>(na)];
    const SgfNode& y = b.tree[static_cast<size_t>(nb)];
    fuzzCheck(x.move.x == y.move.x && x.move.y == y.move.y && x.colour == y.colour,
              "a move changed");
    fuzzCheck(x.comment == y.comment, "a comment changed");
    fuzzCheck(sameProperties(x.properties, y.properties), "a node's properties changed");
    fuzzCheck(x.children.size() == y.children.size(), "the branches changed");
    for (size_t k = 0; k < x.children.size(); ++k)
        checkSameTree(a, b, x.children[k], y.children[k]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SgfGame game;
    std::string error;
    if (!parseSgf(text, game, error)) {
        fuzzCheck(!error.empty(), "a refused record without a reason");
        return 0;
    }
    fuzzCheck(game.size >= 5 && game.size <= 20, "size " + std::to_string(game.size));
    fuzzCheck(game.rule >= 0 && game.rule <= 2, "rule " + std::to_string(game.rule));
    fuzzCheck(game.moves.size() <= size_t(game.size * game.size), "more moves than points");
    fuzzCheck(!game.tree.empty(), "a record read without its tree");

    // 1. The replay the board does for the page: the set-up stones, a
    // position a game reaches, then every line of the tree.
    JudgeBoard board;
    clearBoard(board, game.size, game.rule);
    const size_t b = game.setupBlack.size();
    const size_t w = game.setupWhite.size();
    fuzzCheck(b == w || b == w + 1, "a set-up no game reaches");
    fuzzCheck(game.firstColour == (b == w ? 1 : 2), "the first colour does not follow the set-up");
    for (int colour = 1; colour <= 2; ++colour)
        for (const Point& p : colour == 1 ? game.setupBlack : game.setupWhite)
            fuzzCheck(placeStone(board, p.x, p.y, colour), "set-up stone " + pointText(p));
    checkLines(game, board, 0, 0);

    // 2. The record as written reads back the same.
    SgfGame again;
    fuzzCheck(parseSgf(sgfText(game), again, error), "the written record is refused: " + error);
    fuzzCheck(again.size == game.size && again.rule == game.rule, "size or rule changed");
    fuzzCheck(samePoints(again.moves, game.moves), "the main line changed");
    fuzzCheck(samePoints(again.setupBlack, game.setupBlack) &&
                  samePoints(again.setupWhite, game.setupWhite) &&
                  again.firstColour == game.firstColour,
              "the set-up changed");
    fuzzCheck(again.blackName == game.blackName && again.whiteName == game.whiteName &&
                  again.date == game.date && again.comment == game.comment,
              "names, date or comment changed");
    fuzzCheck(again.result == (game.result.empty() ? "?" : game.result), "result changed");
    fuzzCheck(sameProperties(again.rootProperties, game.rootProperties),
              "the root's properties changed");
    fuzzCheck(again.nodeComments == game.nodeComments, "the main line's comments changed");
    checkSameTree(game, again, 0, 0);
    return 0;
}
