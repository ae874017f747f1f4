#include "protocol/Settings.h"

#include <algorithm>
#include <cstring>

#include "protocol/Processors.h"

EngineSettings Settings = {30000000, 30000000, 1, 0, 0, 1, 1, 0};
SearchLimits Limits = {0, 0};
int32_t Pondering = 0;
int32_t ThreadsAsked = 1;

void applyInfo(const char* key, int32_t value) {
    // Keys are matched whole and with their case, in this order; the first
    // match applies. Keys the engine has no use for are accepted and dropped.
    if (std::strcmp(key, "timeout_turn") == 0) {
        // A zero turn limit would leave no time at all; 200 ms still lets
        // the threat search and a shallow search answer.
        Settings.turnTimeout = value == 0 ? 200 : value;
    } else if (std::strcmp(key, "timeout_match") == 0) {
        // Zero means the match has no time limit.
        Settings.matchTime = value == 0 ? 99999999 : value;
    } else if (std::strcmp(key, "max_memory") == 0) {
        // The transposition table has a fixed size.
    } else if (std::strcmp(key, "time_left") == 0) {
        Settings.matchTime = value;
    } else if (std::strcmp(key, "game_type") == 0) {
    } else if (std::strcmp(key, "rule") == 0) {
        if (value == 0) {
            Settings.exactFive = 0;
            Settings.renju = 0;
        } else if (value == 1) {
            Settings.exactFive = 1;
            Settings.renju = 0;
        } else if (value == 2 || value == 4) {
            // Managers that send the rule as a bit mask (1 exactly five, 4 Renju)
            // name Renju 4; ignoring it would play the first player's forbidden
            // moves in Renju matches.
            Settings.exactFive = 0;
            Settings.renju = 1;
        }
    } else if (std::strcmp(key, "evaluate") == 0) {
    } else if (std::strcmp(key, "folder") == 0) {
    } else if (std::strcmp(key, "static") == 0) {
        // The remainder keeps the sign of the value: -1 for negative odd values,
        // which is nonzero and so still means the whole board.
        Settings.wholeBoard = value % 2;
    } else if (std::strcmp(key, "thread_num") == 0) {
        // Threads beyond the processors the process may run on only take
        // turns with each other: each gets a fraction of the time, and
        // stopping them all at the budget comes late.
        ThreadsAsked = std::max(value, 1);
        Settings.threadNum = std::min({ThreadsAsked, MaxSearchThreads, usableProcessors()});
    } else if (std::strcmp(key, "multi_pv") == 0) {
        // This engine's own keys, which other managers never send.
        Settings.multiPv = value < 1 ? 1 : value > 10 ? 10 : value;
    } else if (std::strcmp(key, "show_pv") == 0) {
        Settings.showLines = value != 0 ? 1 : 0;
    } else if (std::strcmp(key, "max_node") == 0) {
        // The analysis GUI's levels; -1 (its unlimited level) and 0 set none.
        Limits.maxNodes = std::max(value, 0);
    } else if (std::strcmp(key, "max_depth") == 0) {
        Limits.maxDepth = std::max(value, 0);
    } else if (std::strcmp(key, "pondering") == 0) {
        Pondering = value != 0 ? 1 : 0;
    }
    // The GUI's other keys (hash_size, time_increment, caution_factor,
    // vcthread, thread_split_depth, show_detail, usedatabase,
    // nbestsym, start_depth) change nothing here: the table has one size,
    // the budget comes from timeout_turn and time_left, and the rest are
    // features this engine does not have.
}
