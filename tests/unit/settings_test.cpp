/*
 * Checks how INFO key and value pairs change the global engine settings, the pondering flag and
 * the record of the threads asked for. The main test replays short sequences of pairs from a
 * table, each from the same defaults, and compares eight settings fields with the expected ones.
 * Two further tests cover pondering, which is kept outside the settings, and the limit on threads.
 * Since they write to globals, the tests save the settings first and put them back at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "protocol/Processors.h"
#include "protocol/Settings.h"

namespace {

// Initialised by position: turn limit, match time, whole board, exact five, Renju, threads, number
// of ranked lines, show lines. The expected values in the table below use the same order.
const EngineSettings Defaults = {30000000, 30000000, 1, 0, 0, 1, 1, 0};

struct InfoCase {
    const char* name;
    // Applied from first to last, so a later pair can overwrite an earlier one: time_left 5000
    // followed by timeout_match 90000 leaves 90000.
    std::vector<std::pair<const char*, int32_t>> lines;
    EngineSettings expected;
};

TEST(ApplyInfoTest, SetsTheFieldsOfItsKeys) {
    // Zero is not treated alike by the time keys: timeout_turn 0 gives 200 and timeout_match 0
    // gives 99999999, but time_left 0 stays 0. The static rows agree with a C++ remainder by 2,
    // which keeps the sign: 2 gives 0, 3 gives 1 and -1 gives -1. Rows for ignored rules set
    // another rule first where they can, so that a wrongly accepted value would show.
    const std::vector<InfoCase> cases = {
        {"turn limit", {{"timeout_turn", 1000}}, {1000, 30000000, 1, 0, 0, 1, 1, 0}},
        {"zero turn limit", {{"timeout_turn", 0}}, {200, 30000000, 1, 0, 0, 1, 1, 0}},
        {"zero match limit", {{"timeout_match", 0}}, {30000000, 99999999, 1, 0, 0, 1, 1, 0}},
        {"time left zero", {{"time_left", 0}}, {30000000, 0, 1, 0, 0, 1, 1, 0}},
        {"match limit overwrites time left",
         {{"time_left", 5000}, {"timeout_match", 90000}},
         {30000000, 90000, 1, 0, 0, 1, 1, 0}},
        {"time left overwrites match limit",
         {{"timeout_match", 90000}, {"time_left", 5000}},
         {30000000, 5000, 1, 0, 0, 1, 1, 0}},
        {"rule 1", {{"rule", 1}}, {30000000, 30000000, 1, 1, 0, 1, 1, 0}},
        {"rule 2 after rule 1", {{"rule", 1}, {"rule", 2}}, {30000000, 30000000, 1, 0, 1, 1, 1, 0}},
        {"rule 0 after rule 2", {{"rule", 2}, {"rule", 0}}, {30000000, 30000000, 1, 0, 0, 1, 1, 0}},
        {"rule 4 is Renju", {{"rule", 1}, {"rule", 4}}, {30000000, 30000000, 1, 0, 1, 1, 1, 0}},
        {"rule 0 after rule 4", {{"rule", 4}, {"rule", 0}}, {30000000, 30000000, 1, 0, 0, 1, 1, 0}},
        {"rule 1 after rule 4", {{"rule", 4}, {"rule", 1}}, {30000000, 30000000, 1, 1, 0, 1, 1, 0}},
        {"rule 3 ignored", {{"rule", 1}, {"rule", 3}}, {30000000, 30000000, 1, 1, 0, 1, 1, 0}},
        {"rule 5 ignored", {{"rule", 4}, {"rule", 5}}, {30000000, 30000000, 1, 0, 1, 1, 1, 0}},
        {"rule 6 ignored", {{"rule", 1}, {"rule", 6}}, {30000000, 30000000, 1, 1, 0, 1, 1, 0}},
        {"rule -1 ignored", {{"rule", 2}, {"rule", -1}}, {30000000, 30000000, 1, 0, 1, 1, 1, 0}},
        {"rule -4 ignored", {{"rule", 0}, {"rule", -4}}, {30000000, 30000000, 1, 0, 0, 1, 1, 0}},
        {"static 0", {{"static", 0}}, {30000000, 30000000, 0, 0, 0, 1, 1, 0}},
        {"static 2", {{"static", 2}}, {30000000, 30000000, 0, 0, 0, 1, 1, 0}},
        {"static 3", {{"static", 0}, {"static", 3}}, {30000000, 30000000, 1, 0, 0, 1, 1, 0}},
        {"static -1 keeps its sign", {{"static", -1}}, {30000000, 30000000, -1, 0, 0, 1, 1, 0}},
        {"keys are case-sensitive", {{"Rule", 1}, {"TIMEOUT_TURN", 5}, {"Static", 0}}, Defaults},
        {"unused keys",
         {{"max_memory", 1}, {"game_type", 1}, {"evaluate", 1}, {"folder", 1}},
         Defaults},
        {"the analysis GUI's keys of no setting here",
         {{"hash_size", 524288},
          {"time_increment", 2000},
          {"caution_factor", 4},
          {"thread_split_depth", 8},
          {"vcthread", 2},
          {"show_detail", 1},
          {"usedatabase", 1},
          {"nbestsym", 1},
          {"start_depth", 5},
          {"max_node", 10000},
          {"max_depth", 7}},
         Defaults},
        {"prefixes and unknown keys", {{"rules", 1}, {"timeout", 5}, {"", 3}}, Defaults},
        {"thread_num 4, no more than the processors",
         {{"thread_num", 4}},
         {30000000, 30000000, 1, 0, 0, std::min(4, usableProcessors()), 1, 0}},
        {"thread_num back to 1", {{"thread_num", 4}, {"thread_num", 1}}, Defaults},
        {"thread_num 0 is 1", {{"thread_num", 3}, {"thread_num", 0}}, Defaults},
        {"thread_num -7 is 1", {{"thread_num", -7}}, Defaults},
        {"thread_num above the cap",
         {{"thread_num", 2147483647}},
         {30000000, 30000000, 1, 0, 0, std::min(MaxSearchThreads, usableProcessors()), 1, 0}},
        {"thread_num at the cap",
         {{"thread_num", MaxSearchThreads}},
         {30000000, 30000000, 1, 0, 0, std::min(MaxSearchThreads, usableProcessors()), 1, 0}},
        {"multi_pv 3", {{"multi_pv", 3}}, {30000000, 30000000, 1, 0, 0, 1, 3, 0}},
        {"multi_pv below 1 is 1", {{"multi_pv", 3}, {"multi_pv", 0}}, Defaults},
        {"multi_pv above 10 is 10", {{"multi_pv", 11}}, {30000000, 30000000, 1, 0, 0, 1, 10, 0}},
        {"show_pv on", {{"show_pv", 5}}, {30000000, 30000000, 1, 0, 0, 1, 1, 1}},
        {"show_pv off", {{"show_pv", 1}, {"show_pv", 0}}, Defaults},
    };
    EngineSettings saved = Settings;
    for (const InfoCase& c : cases) {
        // Without this reset a value set by one row would leak into the next.
        Settings = Defaults;
        for (const auto& line : c.lines)
            applyInfo(line.first, line.second);
        // Fields are compared one at a time so that a failure names both the field and the row.
        // EXPECT lets the test run on, so the settings are still restored below.
        EXPECT_EQ(Settings.turnTimeout, c.expected.turnTimeout) << c.name;
        EXPECT_EQ(Settings.matchTime, c.expected.matchTime) << c.name;
        EXPECT_EQ(Settings.wholeBoard, c.expected.wholeBoard) << c.name;
        EXPECT_EQ(Settings.exactFive, c.expected.exactFive) << c.name;
        EXPECT_EQ(Settings.renju, c.expected.renju) << c.name;
        EXPECT_EQ(Settings.threadNum, c.expected.threadNum) << c.name;
        EXPECT_EQ(Settings.multiPv, c.expected.multiPv) << c.name;
        EXPECT_EQ(Settings.showLines, c.expected.showLines) << c.name;
    }
    Settings = saved;
}

// INFO pondering turns pondering on for any value but 0; the engine's
// settings stay as they were.
TEST(ApplyInfoTest, PonderingIsOnForAnyValueButZero) {
    const EngineSettings saved = Settings;
    const int32_t savedPondering = Pondering;
    const std::vector<std::pair<int32_t, int32_t>> cases = {{1, 1}, {0, 0}, {7, 1}, {-1, 1}};
    // Not reset between cases, so 1, 0 and 7 must each flip the flag left by the case before.
    Pondering = 0;
    for (const auto& c : cases) {
        Settings = Defaults;
        applyInfo("pondering", c.first);
        EXPECT_EQ(Pondering, c.second) << c.first;
        EXPECT_EQ(Settings.turnTimeout, Defaults.turnTimeout);
        EXPECT_EQ(Settings.threadNum, Defaults.threadNum);
    }
    // The flag is 1 after the last case, so a key matched without regard to case would turn it to
    // 0 here.
    applyInfo("Pondering", 0);
    EXPECT_EQ(Pondering, 1) << "keys are case-sensitive";
    Pondering = savedPondering;
    Settings = saved;
}

// The processors the process may run on bound the threads, whatever is asked;
// what was asked is kept so that the manager can be told.
TEST(ApplyInfoTest, ThreadsNeverOutnumberTheProcessors) {
    EngineSettings saved = Settings;
    const int32_t processors = usableProcessors();
    // Stops before any setting is changed; a count of 0 would make the expected thread number 0 as
    // well.
    ASSERT_GE(processors, 1);
    // With 4 processors, and a cap no lower, asking for 1 gives 1, while 5, 64 and 2147483647 all
    // give 4.
    for (int32_t asked : {1, processors, processors + 1, 64, 2147483647}) {
        Settings = Defaults;
        applyInfo("thread_num", asked);
        // Holds the raw request, before either limit is applied.
        EXPECT_EQ(ThreadsAsked, asked);
        EXPECT_EQ(Settings.threadNum, std::min({asked, processors, MaxSearchThreads})) << asked;
    }
    Settings = saved;
}

} // namespace
