#include "AI/ThreatSearch.h"

#include "AI/Forbidden.h"
#include "AI/MoveRequest.h"
#include "AI/SearchControl.h"
#include "AI/ThreatLines.h"

size_t ThreatKeyHash::operator()(const std::u16string& key) const {
    uint32_t h = 0;
    for (char16_t code : key)
        h = h * 5u + static_cast<uint32_t>(code);
    return static_cast<uint32_t>(key.size()) * h;
}

SEARCH_THREAD_OBJECT std::vector<uint16_t> ThreatPath;
SEARCH_THREAD_OBJECT std::unordered_map<std::u16string, int32_t, ThreatKeyHash> ThreatMemo;
SEARCH_THREAD bool IterationExhaustive = false;
SEARCH_THREAD uint64_t ThreatCallCount = 0;

// The points one and two steps away along the eight directions, as (row, column).
static const int32_t NeighbourOffsets[16][2] = {
    {-2, -2}, {-1, -1}, {2, 2}, {1, 1}, {-2, 2}, {-1, 1}, {2, -2}, {1, -1},
    {2, 0},   {1, 0},   {0, 2}, {0, 1}, {-2, 0}, {-1, 0}, {0, -2}, {0, -1},
};

std::u16string canonicalKey(const std::vector<uint16_t>& path) {
    std::u16string key(path.begin(), path.end());
    // Insertion sort of each colour's codes in place: a path holds at most a
    // dozen codes, and the attacker's and defender's must not mix.
    for (size_t start = 0; start < 2; ++start) {
        for (size_t i = start + 2; i < key.size(); i += 2) {
            const char16_t code = key[i];
            size_t j = i;
            while (j >= start + 2 && key[j - 2] > code) {
                key[j] = key[j - 2];
                j -= 2;
            }
            key[j] = code;
        }
    }
    return key;
}

// Fills cand with the candidate moves of side in row-major order and returns
// their number: empty points near an attacker stone.
static int32_t collectCandidates(int32_t side, int32_t n, int16_t cand[400]) {
    bool near[400] = {};
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            if (threatCell(r, c) != side) continue;
            // The offsets come in opposite pairs, so marking around each stone
            // finds exactly the points that see a stone at one of them.
            for (const auto& offset : NeighbourOffsets) {
                const int32_t rr = r + offset[0], cc = c + offset[1];
                if (rr >= 0 && rr < n && cc >= 0 && cc < n) near[rr * n + cc] = true;
            }
        }
    int32_t count = 0;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            if (near[r * n + c] && threatCell(r, c) == 0)
                cand[count++] = static_cast<int16_t>(r + n * c);
    return count;
}

// Plays the four of side at P (already standing on the views) by placing the
// defender's forced reply and searching on; returns whether it wins. The
// attacker's stone stays in place either way.
static bool fourWins(BoardGrid& grid, int32_t side, int32_t d, int32_t n, int32_t P, int32_t t) {
    const int32_t R = t % 65536;
    const int32_t rr = R % n, rc = R / n;
    placeThreatStone(rr, rc, -side);
    // A reply the first player may not make leaves the five open: a win at once.
    bool wins = isForbidden(rr, rc) != 0;
    if (!wins) {
        ThreatPath.push_back(static_cast<uint16_t>(n + P));
        ThreatPath.push_back(static_cast<uint16_t>(n + R));
        wins = threatSearch(grid, 0, side, d - 1) < n * n;
        ThreatPath.pop_back();
        ThreatPath.pop_back();
    }
    removeThreatStone(rr, rc);
    return wins;
}

// Returns the node's result for side with remaining depth d >= 1, storing it
// in the memo under the node's key.
static int32_t searchNode(BoardGrid& grid, int32_t side, int32_t d, int32_t n) {
    const int32_t area = n * n;
    std::u16string key = canonicalKey(ThreatPath);
    auto store = [&](int32_t x) {
        ThreatMemo[key] = d * 65536 + x;
        return x;
    };

    // 1. A win or a proven absence is final; a cut result is only reused at
    // the same remaining depth.
    const auto entry = ThreatMemo.find(key);
    if (entry != ThreatMemo.end()) {
        const int32_t v = entry->second;
        if (v % 65536 <= area) return v % 65536;
        if (v / 65536 == d) return area + 1;
    }

    // 2. The attacker completes a five.
    const int32_t f = fivePoints(side);
    if (f != 0) return store(f % 65536);

    // 3. A defender's five must be blocked; only the block itself is tried.
    const int32_t g = fivePoints(-side);
    if (g != 0) {
        if ((g & MultiFourFlag) == 0) {
            const int32_t P = g % 65536;
            const int32_t pr = P % n, pc = P / n;
            placeThreatStone(pr, pc, side);
            const bool forbidden = isForbidden(pr, pc) != 0;
            if (!forbidden && makesOpenFour(pr, pc)) {
                removeThreatStone(pr, pc);
                return store(P);
            }
            const int32_t t = fourReply(pr, pc);
            const bool wins = t != 0 && !forbidden && fourWins(grid, side, d, n, P, t);
            removeThreatStone(pr, pc);
            if (wins) return store(P);
        }
        return store(IterationExhaustive ? area : area + 1);
    }

    int16_t cand[400];
    const int32_t count = collectCandidates(side, n, cand);

    // 4. A straight four wins outright, so all of them are tried before any plain four.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t P = cand[i];
        const int32_t pr = P % n, pc = P / n;
        placeThreatStone(pr, pc, side);
        const bool wins = makesOpenFour(pr, pc) && isForbidden(pr, pc) == 0;
        removeThreatStone(pr, pc);
        if (wins) return store(P);
    }

    // 5. Every four forces one reply; search on behind it.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t P = cand[i];
        const int32_t pr = P % n, pc = P / n;
        placeThreatStone(pr, pc, side);
        const int32_t t = fourReply(pr, pc);
        const bool wins = t != 0 && isForbidden(pr, pc) == 0 && fourWins(grid, side, d, n, P, t);
        removeThreatStone(pr, pc);
        if (wins) return store(P);
    }

    // 6. No win: proven only while no node of this iteration hit the depth limit.
    return store(IterationExhaustive ? area : area + 1);
}

int32_t threatSearch(BoardGrid& grid, int32_t top, int32_t side, int32_t depth) {
    const int32_t n = Window.windowSize;
    const int32_t area = n * n;
    ++ThreatCallCount;
    if (stopRequested()) return area + 1;

    if (top == 0) {
        if (depth == 0) {
            IterationExhaustive = false;
            return area + 1;
        }
        return searchNode(grid, side, depth, n);
    }

    // 1. The first player to move gets five attacking levels, the opponent four.
    const int32_t levels = depth == 8 ? 5 : depth > 4 ? 4 : depth;
    // 2. No level to search: nothing can be proven.
    if (levels <= 0) {
        IterationExhaustive = false;
        return area + 1;
    }
    // 3. The memo holds results for this grid only.
    ThreatMemo.clear();
    // 4. Deepen until a win appears or an iteration met no depth limit.
    int32_t result = area + 1;
    for (int32_t k = 1; k <= levels; ++k) {
        if (k > 1) {
            if (result < area) return result;
            if (IterationExhaustive) return area;
        }
        IterationExhaustive = true;
        ThreatPath.clear();
        buildThreatLines(grid);
        result = searchNode(grid, side, k, n);
    }
    return result;
}
