#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "AI/PatternTable.h"
#include "TestBoard.h"

namespace {

// Builds a line from a window written as text: P the point, x an own stone,
// - empty, # a blocking cell (the other colour), ? a cell past a full span of
// five, filled with `far`. The text starts at line position 0; the line is as
// long as the text and has the usual off-board entries around it.
LineArray lineFromText(const std::string& text, int32_t own, int32_t far, int32_t& p) {
    LineArray line;
    for (int32_t& cell : line.cell)
        cell = OffBoard;
    p = -1;
    for (size_t k = 0; k < text.size(); ++k) {
        int32_t v = 0;
        switch (text[k]) {
        case 'P':
            v = own;
            p = static_cast<int32_t>(k);
            break;
        case 'x':
            v = own;
            break;
        case '#':
            v = -own;
            break;
        case '?':
            v = far;
            break;
        default:
            v = 0;
            break;
        }
        line.cell[k + 2] = v;
    }
    return line;
}

// Same window with the blocking cells at either end left to the board's edge.
std::string edgeInsteadOfWalls(std::string text) {
    if (!text.empty() && text.front() == '#') text.erase(0, 1);
    if (!text.empty() && text.back() == '#') text.pop_back();
    return text;
}

LinePattern pattern(int32_t cls, int32_t count) {
    return (cls << 16) | count;
}

struct WindowCase {
    const char* window;
    LinePattern freestyle;
    LinePattern exactFive;
};

const WindowCase Cases[] = {
    {"#P---#", 0, 0},
    {"#P----#", pattern(ClosedOne, 1), pattern(ClosedOne, 1)},
    {"?-----P-----?", pattern(OpenOne, 1), pattern(OpenOne, 1)},
    {"#-Pxx--#", pattern(OpenThree, 1), pattern(OpenThree, 1)},
    {"#Pxxx-#", pattern(Four, 1), pattern(Four, 1)},
    {"#-Pxxx-#", pattern(OpenFour, 1), pattern(OpenFour, 1)},
    {"#x-Pxx-x#", pattern(Four, 2), pattern(Four, 2)},
    {"#-Pxxx-x?", pattern(OpenFour, 1), pattern(Four, 1)},
    {"#xxPxx#", pattern(Five, 1), pattern(Five, 1)},
    {"#xxPxxx#", pattern(Five, 1), pattern(Overline, 1)},
    {"#xx-Pxx-xx?", pattern(Four, 2), 0},
    {"#--Pxx-xx?", pattern(Four, 1), pattern(OpenThree, 1)},
    {"#P----x?", pattern(ClosedOne, 1), 0},
};

// Returns the class and count that a table byte stands for.
std::pair<int32_t, int32_t> classOfByte(uint8_t b) {
    return {b >> 4, b & 15};
}

} // namespace

TEST(PatternTableTest, ClassFrequenciesOfBothVariants) {
    // (class, count) -> number of entries, free style and exactly five.
    const std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> expected = {
        {{Dead, 0}, {49, 524}},       {{ClosedOne, 1}, {9, 9}},   {{OpenOne, 1}, {30, 51}},
        {{ClosedTwo, 1}, {126, 172}}, {{OpenTwo, 1}, {261, 304}}, {{ClosedThree, 1}, {653, 780}},
        {{OpenThree, 1}, {618, 404}}, {{Four, 1}, {996, 888}},    {{Four, 2}, {190, 68}},
        {{OpenFour, 1}, {396, 128}},  {{Five, 1}, {641, 320}},    {{Overline, 1}, {0, 321}},
    };
    for (int32_t v = 0; v < 2; ++v) {
        std::map<std::pair<int32_t, int32_t>, int32_t> counted;
        for (int32_t i = 0; i < PatternVariantSize; ++i)
            counted[classOfByte(PatternTable[v * PatternVariantSize + i])]++;
        for (const auto& [key, pair] : expected) {
            int32_t want = v == 0 ? pair.first : pair.second;
            int32_t got = counted.count(key) ? counted[key] : 0;
            EXPECT_EQ(got, want) << "variant " << v << " class " << key.first << " count "
                                 << key.second;
        }
        for (const auto& [key, got] : counted)
            EXPECT_TRUE(expected.count(key)) << "variant " << v << " has unexpected class "
                                             << key.first << " count " << key.second << " x" << got;
    }
}

TEST(PatternTableTest, NumberedWindowsInBothVariants) {
    // Every window is read for both colours, with the cells past a full span
    // holding own stones, empties or the other colour (they must not matter),
    // and with the end walls given as stones or as the board's edge.
    for (int32_t rule = 0; rule < 2; ++rule) {
        resetRules();
        Settings.exactFive = rule;
        for (const WindowCase& wc : Cases) {
            const LinePattern want = rule == 0 ? wc.freestyle : wc.exactFive;
            for (int32_t own : {1, -1}) {
                for (int32_t far : {own, 0, -own}) {
                    for (const std::string& text :
                         {std::string(wc.window), edgeInsteadOfWalls(wc.window)}) {
                        int32_t p;
                        LineArray line = lineFromText(text, own, far, p);
                        EXPECT_EQ(classifyLine(line, p), want)
                            << text << " rule " << rule << " colour " << own << " far " << far;
                    }
                }
            }
        }
    }
    resetRules();
}

TEST(PatternTableTest, RenjuUsesExactFiveForTheFirstPlayerOnly) {
    int32_t p;
    for (int32_t own : {1, -1}) {
        LineArray overline = lineFromText("#xxPxxx#", own, 0, p);
        LineArray split = lineFromText("#--Pxx-xx?", own, own, p);
        resetRules();
        Settings.renju = 1;
        const bool exact = own == 1;
        EXPECT_EQ(classifyLine(overline, 3), exact ? pattern(Overline, 1) : pattern(Five, 1));
        EXPECT_EQ(classifyLine(split, 3), exact ? pattern(OpenThree, 1) : pattern(Four, 1));
        // The rule flags are read on every call.
        Settings.renju = 0;
        EXPECT_EQ(classifyLine(overline, 3), pattern(Five, 1));
        Settings.exactFive = 1;
        EXPECT_EQ(classifyLine(overline, 3), pattern(Overline, 1));
    }
    resetRules();
}

TEST(PatternTableTest, EmptyAndOffBoardPointsAreDead) {
    resetRules();
    int32_t p;
    LineArray line = lineFromText("xx-xx", 1, 0, p);
    EXPECT_EQ(classifyLine(line, 2), 0);
    line.cell[4] = OffBoard;
    EXPECT_EQ(classifyLine(line, 2), 0);
    line.cell[4] = 7;
    EXPECT_EQ(classifyLine(line, 2), 0);
}

TEST(PatternTableTest, PointsAtTheEndsOfAFullLine) {
    // A 20-wide line: the point at either end sees the edge at once.
    resetRules();
    for (int32_t own : {1, -1}) {
        std::string text = "Pxxx" + std::string(16, '-');
        int32_t p;
        LineArray line = lineFromText(text, own, 0, p);
        EXPECT_EQ(classifyLine(line, 0), pattern(Four, 1));
        std::string mirrored(text.rbegin(), text.rend());
        line = lineFromText(mirrored, own, 0, p);
        EXPECT_EQ(p, 19);
        EXPECT_EQ(classifyLine(line, 19), pattern(Four, 1));
    }
}

TEST(PatternTableTest, EveryWindowEqualsItsMirror) {
    // Every (f, c, mask) window is laid on a line with the point at position 6,
    // read forwards and backwards, for both rule variants. Its class must also be
    // the byte stored for it at its block offset 2^f * (2^c + 62) - 63, so the
    // table keeps its published layout and not merely one the lookup agrees with.
    for (int32_t rule = 0; rule < 2; ++rule) {
        resetRules();
        Settings.exactFive = rule;
        std::map<LinePattern, int32_t> seen;
        for (int32_t f = 0; f <= 5; ++f) {
            for (int32_t c = 0; c <= 5; ++c) {
                for (int32_t mask = 0; mask < (1 << (f + c)); ++mask) {
                    std::string text(13, '?');
                    text[6] = 'P';
                    for (int32_t i = 1; i <= f; ++i)
                        text[6 - i] = ((mask >> (c + i - 1)) & 1) ? 'x' : '-';
                    for (int32_t j = 1; j <= c; ++j)
                        text[6 + j] = ((mask >> (c - j)) & 1) ? 'x' : '-';
                    if (f < 5) text[6 - f - 1] = '#';
                    if (c < 5) text[6 + c + 1] = '#';
                    std::string mirrored(text.rbegin(), text.rend());
                    int32_t p, q;
                    LineArray forward = lineFromText(text, 1, 1, p);
                    LineArray backward = lineFromText(mirrored, 1, 1, q);
                    LinePattern a = classifyLine(forward, p);
                    EXPECT_EQ(a, classifyLine(backward, q)) << text << " rule " << rule;
                    const int32_t offset = (1 << f) * ((1 << c) + 62) - 63;
                    const uint8_t b = PatternTable[rule * PatternVariantSize + offset + mask];
                    EXPECT_EQ(a, ((b >> 4) << 16) | (b & 15)) << text << " rule " << rule;
                    seen[a]++;
                }
            }
        }
        // The windows reach every entry once, so their classes add up as the table's.
        EXPECT_EQ(seen[pattern(Five, 1)], rule == 0 ? 641 : 320);
        EXPECT_EQ(seen[pattern(OpenThree, 1)], rule == 0 ? 618 : 404);
        EXPECT_EQ(seen[pattern(Four, 2)], rule == 0 ? 190 : 68);
    }
    resetRules();
}
