#include "protocol/GuiOpenings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "AI/Soosorv.h"
#include "AI/Swap2.h"
#include "protocol/GameRecord.h"
#include "protocol/Output.h"
#include "protocol/Platform.h"

namespace {

// A list of the GUI's stones: x,y lines (a colour field after them is read
// where the list carries one) up to DONE. bad is set by a line that is no
// point of the board, or one listed twice or already in the record.
struct StoneList {
    CellIndex points[MaxPoints];
    int32_t colours[MaxPoints];
    int32_t count;
    bool bad;
};

bool isDoneLine(const std::string& line) {
    return !line.empty() && (line[0] == 'D' || line[0] == 'd');
}

// Reads the lines up to DONE into the list; returns false when the input
// ended first. Points already in the list are refused, and so, with
// clearRecord false, are the record's.
bool readStones(const GuiLineReader& readLine, StoneList& list, bool clearRecord) {
    list.count = 0;
    list.bad = false;
    bool taken[MaxPoints] = {};
    if (!clearRecord)
        for (int32_t k = 0; k < Record.moveCount; ++k)
            taken[Record.moves[k]] = true;
    std::string line;
    for (;;) {
        if (!readLine(line)) return false;
        if (isDoneLine(line)) return true;
        int32_t x = -1, y = -1, colour = 0;
        const int fields = std::sscanf(line.c_str(), "%d ,%d ,%d", &x, &y, &colour);
        if (fields < 0) continue; // a blank line
        if (fields < 2 || x < 0 || x >= Record.boardSize || y < 0 || y >= Record.boardSize ||
            taken[x + GridStride * y] || list.count >= MaxPoints) {
            list.bad = true;
            continue;
        }
        taken[x + GridStride * y] = true;
        list.points[list.count] = x + GridStride * y;
        list.colours[list.count++] = colour;
    }
}

int32_t px(CellIndex p) {
    return p % GridStride;
}

int32_t py(CellIndex p) {
    return p / GridStride;
}

// Reads the number after a step's word (the offers of steps 4 and 5);
// returns 0 when it is missing or out of range.
int32_t readOffers(const char* args) {
    char* end = nullptr;
    const long n = std::strtol(args, &end, 10);
    return end != args && n >= 1 && n <= SoosorvMaxOffers ? static_cast<int32_t>(n) : 0;
}

// Swap2: step 1 places the first three stones; step 2, on the three in the
// record (the GUI's position command before it), swaps, keeps White or places
// two more; step 3, on five, keeps Black (YES) or takes White (NO).
void swap2Step(int32_t step) {
    const int32_t count = step == 1 ? 0 : step == 2 ? 3 : 5;
    if (step != 1 && Record.moveCount != count) {
        sendLine("ERROR Swap2 step %d needs %d stones.\n", step, count);
        return;
    }
    CellIndex stones[5];
    for (int32_t k = 0; k < count; ++k)
        stones[k] = Record.moves[k];
    const Swap2Answer answer = decideSwap2(stones, count);
    if (step == 1) {
        for (int32_t k = 0; k < 3; ++k) {
            Record.moves[Record.moveCount++] = answer.stones[k];
            sendLine("MESSAGE SWAP2 MOVE%d %d %d\n", k + 1, px(answer.stones[k]),
                     py(answer.stones[k]));
        }
    } else if (step == 3) {
        sendLine("MESSAGE SWAP2 SWAP2 %s\n", answer.swap ? "YES" : "NO");
    } else if (answer.swap || answer.count == 1) {
        sendLine("MESSAGE SWAP2 SWAP1 %s\n", answer.swap ? "YES" : "NO");
    } else {
        for (int32_t k = 0; k < 2; ++k) {
            Record.moves[Record.moveCount++] = answer.stones[k];
            sendLine("MESSAGE SWAP2 MOVE%d %d %d\n", k + 4, px(answer.stones[k]),
                     py(answer.stones[k]));
        }
    }
    noteMoveAnswered();
}

// Soosorv-8: steps 2 to 6 bring their stones in a list of their own (step 6
// the four stones and the offers, in one list or two); the record then holds
// them.
bool soosorvStep(int32_t step, const char* args, const GuiLineReader& readLine) {
    // 1. Read what the step brings.
    const int32_t needed = step == 1 ? 0 : step <= 3 ? 3 : 4;
    const int32_t offers = step == 4 || step == 5 ? readOffers(args) : 0;
    StoneList list;
    list.count = 0;
    list.bad = false;
    CellIndex fifths[MaxPoints];
    int32_t fifthCount = 0;
    if (step != 1) {
        if (!readStones(readLine, list, true)) return false;
        if (step == 6) {
            fifthCount = list.count - needed;
            if (list.count == needed) {
                setRecord(list.points, needed);
                StoneList more;
                if (!readStones(readLine, more, false)) return false;
                list.bad = list.bad || more.bad;
                fifthCount = more.count;
                std::copy(more.points, more.points + more.count, fifths);
            } else if (fifthCount > 0) {
                std::copy(list.points + needed, list.points + list.count, fifths);
            }
        }
    }

    // 2. Refuse what is no such step.
    if (Record.boardSize == 0) {
        sendLine("ERROR No board size.\n");
        return true;
    }
    const bool shape =
        step == 6 ? fifthCount >= 1 && fifthCount <= SoosorvMaxOffers : list.count == needed;
    if (list.bad || list.count < needed || !shape || ((step == 4 || step == 5) && offers == 0)) {
        sendLine("ERROR Soosorv step %d: bad stones or number of offers.\n", step);
        return true;
    }

    // 3. Decide and answer.
    const CellIndex* stones = list.points;
    if (step == 1) {
        CellIndex three[3];
        Record.moveCount = 0;
        proposeSoosorvOpening(three);
        for (int32_t k = 0; k < 3; ++k)
            sendLine("MESSAGE SOOSORV MOVE%d %d %d\n", k + 1, px(three[k]), py(three[k]));
    } else if (step == 2) {
        sendLine("MESSAGE SOOSORV SWAP1 %s\n", soosorvTakesBlack(stones) ? "YES" : "NO");
    } else if (step == 3) {
        int32_t named = 0;
        const CellIndex fourth = soosorvFourth(stones, named);
        sendLine("MESSAGE SOOSORV MOVE4 %d %d %d\n", px(fourth), py(fourth), named);
    } else if (step == 4) {
        sendLine("MESSAGE SOOSORV SWAP2 %s\n", soosorvTakesWhite(stones, offers) ? "YES" : "NO");
    } else if (step == 5) {
        CellIndex offered[SoosorvMaxOffers];
        soosorvOffers(stones, offers, offered);
        sendLine("MESSAGE SOOSORV MOVE5 REFRESH\n");
        for (int32_t k = 0; k < offers; ++k)
            sendLine("MESSAGE SOOSORV MOVE5 %d %d\n", px(offered[k]), py(offered[k]));
        sendLine("MESSAGE SOOSORV MOVE5 DONE\n");
    } else {
        const CellIndex kept = soosorvKeep(stones, fifths, fifthCount);
        sendLine("MESSAGE SOOSORV MOVE5C %d %d\n", px(kept), py(kept));
    }
    noteMoveAnswered();
    return true;
}

// Returns the step's number when the word is the prefix followed by one
// digit from 1 to last, else 0.
int32_t stepNumber(const std::string& word, const char* prefix, int32_t last) {
    const std::string head(prefix);
    if (word.size() != head.size() + 1 || word.compare(0, head.size(), head) != 0) return 0;
    const int32_t n = word.back() - '0';
    return n >= 1 && n <= last ? n : 0;
}

} // namespace

bool isGuiOpeningStep(const std::string& word) {
    return stepNumber(word, "YXSWAP2STEP", 3) != 0 || stepNumber(word, "YXSOOSORVSTEP", 6) != 0;
}

bool handleGuiOpeningStep(const std::string& word, const char* args,
                          const GuiLineReader& readLine) {
    const int32_t swap2 = stepNumber(word, "YXSWAP2STEP", 3);
    if (swap2 != 0) {
        if (Record.boardSize == 0)
            sendLine("ERROR No board size.\n");
        else
            swap2Step(swap2);
        return true;
    }
    return soosorvStep(stepNumber(word, "YXSOOSORVSTEP", 6), args, readLine);
}
