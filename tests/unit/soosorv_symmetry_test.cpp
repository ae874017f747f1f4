// Two offered fifth stones are symmetrical when a symmetry of the board maps
// each colour's stones onto themselves and one fifth onto the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AI/Soosorv.h"

namespace {

struct Point {
    int x, y;
};

CellIndex at(Point p) {
    return p.x + GridStride * p.y;
}

struct SymmetryCase {
    const char* name;
    int size;
    std::vector<Point> four; // move order: Black, White, Black, White
    Point a, b;
    bool symmetrical;
};

} // namespace

TEST(SoosorvSymmetry, FifthPairsAfterFourStones) {
    const std::vector<Point> column = {{7, 7}, {7, 8}, {7, 5}, {7, 10}};
    const std::vector<Point> diagonal = {{7, 7}, {8, 8}, {6, 6}, {9, 9}};
    // Black on a column, White on a row: the turn onto the diagonal maps the
    // stones onto themselves but each colour onto the other.
    const std::vector<Point> cross = {{7, 6}, {6, 7}, {7, 8}, {8, 7}};
    const std::vector<Point> none = {{7, 7}, {8, 7}, {9, 9}, {6, 6}};
    const std::vector<Point> offColumn = {{7, 7}, {7, 8}, {7, 5}, {8, 10}};
    // On 20 lines the centre lies between points 9 and 10.
    const std::vector<Point> evenBoard = {{9, 9}, {9, 10}, {10, 10}, {10, 9}};
    const std::vector<SymmetryCase> cases = {
        {"column mirror", 15, column, {6, 7}, {8, 7}, true},
        {"column mirror, other row", 15, column, {6, 7}, {8, 6}, false},
        {"column, turned a quarter", 15, column, {6, 7}, {7, 6}, false},
        {"diagonal mirror", 15, diagonal, {7, 8}, {8, 7}, true},
        {"diagonal, far pair", 15, diagonal, {5, 9}, {9, 5}, true},
        {"diagonal, half turn swaps colours", 15, diagonal, {7, 8}, {7, 6}, false},
        {"cross, colour-swapping turn", 15, cross, {5, 6}, {6, 5}, false},
        {"cross, half turn", 15, cross, {5, 6}, {9, 8}, true},
        {"cross, mirror", 15, cross, {5, 6}, {9, 6}, true},
        {"no symmetry", 15, none, {8, 10}, {10, 8}, false},
        {"no symmetry, same point", 15, none, {8, 10}, {8, 10}, true},
        {"off the column", 15, offColumn, {6, 7}, {8, 7}, false},
        {"even board, half turn", 20, evenBoard, {8, 8}, {11, 11}, true},
        {"even board, diagonal", 20, evenBoard, {8, 11}, {11, 8}, true},
        {"even board, off the diagonals", 20, evenBoard, {8, 8}, {11, 10}, false},
    };
    for (const SymmetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        CellIndex four[4];
        for (int k = 0; k < 4; ++k)
            four[k] = at(c.four[k]);
        EXPECT_EQ(c.symmetrical, fifthsSymmetrical(four, at(c.a), at(c.b), c.size));
        EXPECT_EQ(c.symmetrical, fifthsSymmetrical(four, at(c.b), at(c.a), c.size));
    }
}
