#include "protocol/AnalysisMarks.h"

#include <cstdio>

#include "AI/MoveRequest.h"
#include "AI/ScoreScale.h"
#include "AI/SearchDriver.h"
#include "protocol/Output.h"

namespace {

// The board point last given the best mark in this request; -1 for none.
CellIndex LastBest = -1;

// Writes the board coordinates of a window point as "x,y".
int writePoint(char* out, size_t size, int32_t m) {
    const CellIndex p = boardPointOf(m);
    return std::snprintf(out, size, "%d,%d", p % GridStride, p / GridStride);
}

// Writes the line's points as "x,y x,y ..."; a line that does not fit is cut
// at a whole point.
void writeLine(char* out, size_t size, const ExpectedLine& line) {
    size_t used = 0;
    out[0] = '\0';
    for (int32_t k = 0; k < line.length; ++k) {
        char point[24];
        const int length = writePoint(point, sizeof point, line.points[k]);
        if (length <= 0 || used + static_cast<size_t>(length) + 2 > size) break;
        used += static_cast<size_t>(
            std::snprintf(out + used, size - used, k == 0 ? "%s" : " %s", point));
    }
}

void sendMark(const char* kind, int32_t m) {
    char point[24];
    writePoint(point, sizeof point, m);
    sendLine("MESSAGE REALTIME %s %s\n", kind, point);
}

void sendBest(int32_t m) {
    sendMark("BEST", m);
    LastBest = boardPointOf(m);
}

// The ranks the request asked for; 0 for a plain request or none.
int32_t ShownRanks = 0;

// Shows one iteration as the driver reports it (see IterationWatch).
void showIteration(int32_t depth, int32_t move, int32_t score, const DriverLine* ranked,
                   int32_t count) {
    char line[1024];
    // 1. A plain request: the best move and its value, and its line where
    //    the search reported one.
    if (ShownRanks == 0) {
        if (move < 0) return;
        sendBest(move);
        sendLine("MESSAGE REALTIME VAL %d\n", count > 0 ? ranked[0].score : score);
        if (count > 0) {
            writeLine(line, sizeof line, ranked[0].line);
            sendLine("MESSAGE REALTIME PV %s\n", line);
        }
        return;
    }

    // 2. A ranked request shows only iterations whose ranks were found; the
    //    marks of the one before are cleared first.
    if (count <= 0) return;
    sendLine("MESSAGE REALTIME REFRESH\n");
    for (int32_t k = 0; k < count; ++k)
        if (ranked[k].line.length > 0) sendMark("DONE", ranked[k].line.points[0]);
    for (int32_t k = 0; k < count; ++k)
        if (ranked[k].line.length > 0 && ranked[k].score <= -DecidedScore)
            sendMark("LOSE", ranked[k].line.points[0]);
    if (ranked[0].line.length > 0) sendBest(ranked[0].line.points[0]);
    sendLine("MESSAGE REALTIME VAL %d\n", ranked[0].score);
    writeLine(line, sizeof line, ranked[0].line);
    sendLine("MESSAGE REALTIME PV %s\n", line);

    // 3. Each rank as the GUI's log shows it.
    for (int32_t k = 0; k < count; ++k) {
        if (ranked[k].line.length <= 0) continue;
        char point[24];
        writePoint(point, sizeof point, ranked[k].line.points[0]);
        writeLine(line, sizeof line, ranked[k].line);
        sendLine("MESSAGE Rank %d: %s score %d depth %d line %s\n", ranked[k].rank, point,
                 ranked[k].score, depth, line);
    }
}

} // namespace

void startMarks(int32_t ranks) {
    ShownRanks = ranks;
    LastBest = -1;
    CurrentWatch = IterationWatch{ranks, showIteration};
}

void endMarks(CellIndex answer) {
    CurrentWatch = IterationWatch{0, nullptr};
    ShownRanks = 0;
    if (answer != LastBest)
        sendLine("MESSAGE REALTIME BEST %d,%d\n", answer % GridStride, answer / GridStride);
    LastBest = -1;
}
