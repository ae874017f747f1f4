/*
 * Keeps the referee's board as one flat array, row by row, and answers from it whether a point is
 * free and whether a stone wins. makesWin looks at a stone already on the board, so placeStone
 * comes first. drawOpening joins these with the seeded generator: it plays random stones on a
 * scratch board and starts afresh when one of them wins.
 */
#include "Judge.h"

#include <algorithm>

void clearBoard(JudgeBoard& board, int size, int rule) {
    board.size = size;
    board.rule = rule;
    board.cells.assign(static_cast<size_t>(size * size), 0);
    board.stones = 0;
}

bool isFreePoint(const JudgeBoard& board, int x, int y) {
    return x >= 0 && y >= 0 && x < board.size && y < board.size &&
           board.cells[x + board.size * y] == 0;
}

bool placeStone(JudgeBoard& board, int x, int y, int colour) {
    if (!isFreePoint(board, x, y)) return false;
    board.cells[x + board.size * y] = colour;
    ++board.stones;
    return true;
}

bool makesWin(const JudgeBoard& board, int x, int y) {
    if (x < 0 || y < 0 || x >= board.size || y >= board.size) return false;
    const int colour = board.cells[x + board.size * y];
    if (colour == 0) return false;
    // Rule 4 is Renju as managers that send the rule as a bit mask name it.
    const bool renju = board.rule == 2 || board.rule == 4;
    const bool exact = board.rule == 1 || (renju && colour == 1);
    static const int Directions[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (const auto& d : Directions) {
        // The stone itself counts once; both ways are then walked until the edge or another
        // colour, so run is the whole line through the point.
        int run = 1;
        for (int sign = -1; sign <= 1; sign += 2) {
            for (int k = 1;; ++k) {
                int px = x + sign * k * d[0];
                int py = y + sign * k * d[1];
                if (px < 0 || py < 0 || px >= board.size || py >= board.size) break;
                if (board.cells[px + board.size * py] != colour) break;
                ++run;
            }
        }
        // Six in a row wins for the second player under rule 2 but not for the first, whose other
        // directions are still tried.
        if (exact ? run == 5 : run >= 5) return true;
    }
    return false;
}

std::string pointText(Point p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

std::string pointName(Point p, int size) {
    return std::string(1, static_cast<char>('a' + p.x)) + std::to_string(size - p.y);
}

SoakRandom gameRandom(uint64_t seed, int game) {
    SoakRandom random{seed * 0x9E3779B97F4A7C15ULL +
                      static_cast<uint64_t>(game) * 0xD1B54A32D192ED03ULL + 1};
    randomBetween(random, 0, 1); // one draw to spread nearby seeds apart
    return random;
}

int randomBetween(SoakRandom& random, int low, int high) {
    // splitmix64: small, fast, and well mixed even from consecutive seeds.
    uint64_t z = (random.state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    const uint64_t span = static_cast<uint64_t>(high - low) + 1;
    return low + static_cast<int>(z % span);
}

std::vector<Point> drawOpening(SoakRandom& random, int size, int rule, int count) {
    // The square grows with the stone count so that the stones stay close
    // together (a real position) without crowding into one block.
    const int radius = std::min(2 + count / 4, size / 2);
    const int centre = size / 2;
    // With 15 lines and 8 stones radius is 4 and centre 7, so points come from 3 to 11. An even
    // board needs the clamp: with 20 lines and radius 10, high would be 20, one past the last
    // line.
    const int low = std::max(centre - radius, 0);
    const int high = std::min(centre + radius, size - 1);
    for (;;) {
        JudgeBoard board;
        clearBoard(board, size, rule);
        std::vector<Point> opening;
        bool won = false;
        while (static_cast<int>(opening.size()) < count && !won) {
            // Braces fix the order of evaluation, x before y, so one seed gives the same points
            // with every compiler.
            Point p{randomBetween(random, low, high), randomBetween(random, low, high)};
            if (!isFreePoint(board, p.x, p.y)) continue;
            placeStone(board, p.x, p.y, opening.size() % 2 == 0 ? 1 : 2);
            won = makesWin(board, p.x, p.y);
            opening.push_back(p);
        }
        if (!won) return opening;
    }
}
