// Fuzz target: arbitrary bytes as an SGF record, as the board reads one sent
// over HTTP. A refused record must say why; an accepted one must hold a size
// of 5 to 20 and distinct points of that board, replay through the referee as
// the board replays it, and read back the same from the text written for it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Judge.h"
#include "Sgf.h"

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

    // 1. The replay the board does for the page: every stone lands on a free point.
    JudgeBoard board;
    clearBoard(board, game.size, game.rule);
    for (size_t k = 0; k < game.moves.size(); ++k) {
        const Point p = game.moves[k];
        fuzzCheck(placeStone(board, p.x, p.y, k % 2 == 0 ? 1 : 2),
                  "move " + std::to_string(k + 1) + " " + pointText(p) + " is no free point");
        makesWin(board, p.x, p.y);
    }

    // 2. The record as written reads back the same.
    SgfGame again;
    fuzzCheck(parseSgf(sgfText(game), again, error), "the written record is refused: " + error);
    fuzzCheck(again.size == game.size && again.rule == game.rule, "size or rule changed");
    fuzzCheck(again.moves.size() == game.moves.size(), "move count changed");
    for (size_t k = 0; k < game.moves.size(); ++k)
        fuzzCheck(again.moves[k].x == game.moves[k].x && again.moves[k].y == game.moves[k].y,
                  "move " + std::to_string(k + 1) + " changed");
    fuzzCheck(again.blackName == game.blackName && again.whiteName == game.whiteName &&
                  again.date == game.date && again.comment == game.comment,
              "names, date or comment changed");
    fuzzCheck(again.result == (game.result.empty() ? "?" : game.result), "result changed");
    return 0;
}
