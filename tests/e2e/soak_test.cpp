// The soak tool run as a user would run it: against the real engine for a
// handful of short games, and against small scripted engines whose games and
// faults are known, so that a referee that misjudges a five or misses an
// illegal, missing or late answer fails here.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Sgf.h"
#include "tests/e2e/EngineProcess.h"

#ifndef QUORVANTA_SOAK_BINARY
#define QUORVANTA_SOAK_BINARY "quorvanta-soak"
#endif

namespace {

// One row of the tool's results table ("all" or "rule N").
struct ResultRow {
    bool found = false;
    int games = 0, moves = 0, first = 0, second = 0, draws = 0, illegal = 0, crashes = 0,
        timeouts = 0;
    double worstOverrun = 0;
};

struct SoakRun {
    int exitStatus = -1;
    std::string output;
};

SoakRun runSoak(const std::string& arguments) {
    SoakRun run;
    std::string command = std::string("'") + QUORVANTA_SOAK_BINARY + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.output.append(chunk, n);
    int status = pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Returns the table row whose scope is `scope` ("all", "rule 0", ...).
ResultRow findRow(const std::string& output, const std::string& scope) {
    ResultRow row;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, scope.size() + 1, scope + " ") != 0) continue;
        int read = std::sscanf(line.c_str() + scope.size(), "%d %d %d %d %d %d %d %d %lf",
                               &row.games, &row.moves, &row.first, &row.second, &row.draws,
                               &row.illegal, &row.crashes, &row.timeouts, &row.worstOverrun);
        row.found = read >= 8;
        return row;
    }
    return row;
}

// Checks that the run's results table shows the games played, some moves and
// no illegal answer, crash or timeout; returns its "all" row.
ResultRow expectNoFault(const SoakRun& run, int games) {
    ResultRow all = findRow(run.output, "all");
    EXPECT_TRUE(all.found) << run.output;
    EXPECT_EQ(all.games, games);
    EXPECT_GT(all.moves, 0);
    EXPECT_EQ(all.illegal, 0) << run.output;
    EXPECT_EQ(all.crashes, 0) << run.output;
    EXPECT_EQ(all.timeouts, 0) << run.output;
    return all;
}

// A scratch folder for scripted engines, removed with its files at the end.
class ScriptFolder {
  public:
    ScriptFolder() {
        char name[] = "/tmp/quorvanta-soak-test-XXXXXX";
        if (mkdtemp(name) != nullptr) path_ = name;
    }
    ~ScriptFolder() {
        for (const std::string& file : files_)
            std::remove(file.c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    // Returns the path of an executable shell script holding body.
    std::string write(const std::string& name, const std::string& body) {
        std::string file = path_ + "/" + name;
        std::ofstream(file) << "#!/bin/sh\n" << body;
        chmod(file.c_str(), 0755);
        files_.push_back(file);
        return file;
    }

  private:
    std::string path_;
    std::vector<std::string> files_;
};

// A scripted engine: as first player (asked with BEGIN) it plays the points
// of `first` in order, as second player (asked first with BOARD) those of
// `second`; `onMove` runs before each answer and may replace it.
std::string scriptedEngine(const std::string& first, const std::string& second,
                           const std::string& onMove) {
    return "first='" + first + "'\nsecond='" + second +
           "'\n"
           "list=\"$first\"; n=0\n"
           "answer() { " +
           onMove +
           "\n  n=$((n + 1)); echo \"$list\" | cut -d' ' -f$n; }\n"
           "while IFS= read -r line; do\n"
           "  case \"$line\" in\n"
           "    START*|RESTART*) echo OK ;;\n"
           "    BEGIN*) list=\"$first\"; n=0; answer ;;\n"
           "    BOARD*) while IFS= read -r row; do case \"$row\" in D*) break ;; esac; done\n"
           "            list=\"$second\"; n=0; answer ;;\n"
           "    TURN*) answer ;;\n"
           "    END*) exit 0 ;;\n"
           "  esac\n"
           "done\n";
}

// The first player makes an overline (six) with his 6th stone and an exact
// five with his 11th; the second player an overline with his 6th and an exact
// five with his 11th. Each rule therefore ends the game at a different move.
const char* FirstMoves = "0,0 1,0 2,0 3,0 5,0 4,0 0,2 1,2 2,2 3,2 4,2";
const char* SecondMoves = "0,14 1,14 2,14 3,14 5,14 4,14 0,12 1,12 2,12 3,12 4,12";

TEST(SoakTool, ShortRunAgainstTheEngineHasNoFault) {
    // The test build runs the engine under sanitizers, several times slower
    // than a release build and sharing the cores with other tests, so the
    // overrun threshold here is a generous 150 ms instead of the default 30.
    SoakRun run = runSoak(
        "--engine '" + EngineProcess::defaultBinary() +
        "' --games 6 --size 15 --rule 0,1,2 --turn-ms 100-300 --match-ms 5000 --openings 2-6"
        " --seed 11 --max-overrun 150 --quiet");
    const ResultRow all = expectNoFault(run, 6);
    ASSERT_TRUE(all.found);
    EXPECT_EQ(all.first + all.second + all.draws, 6);
    for (const char* scope : {"rule 0", "rule 1", "rule 2"})
        EXPECT_EQ(findRow(run.output, scope).games, 2) << scope;
    EXPECT_EQ(run.exitStatus, 0) << run.output;
}

TEST(SoakTool, RefereeAppliesEachRuleToOverlinesAndFives) {
    ScriptFolder folder;
    std::string engine = folder.write("scripted", scriptedEngine(FirstMoves, SecondMoves, ":"));
    // Stopped between its answers, with START's OK read only with the first
    // answer, the engine plays the same games.
    for (const char* mode : {"", " --suspend"}) {
        SoakRun run =
            runSoak("--engine '" + engine +
                    "' --games 3 --rule 0,1,2 --openings 0 --turn-ms 1000 --quiet" + mode);
        struct Expected {
            const char* scope;
            int moves, first, second;
        };
        // Rule 0: the first player's overline wins at move 11. Rule 1: no
        // overline counts, his exact five wins at move 21. Rule 2: his overline
        // does not count, the second player's does, at move 12.
        const Expected table[] = {{"rule 0", 11, 1, 0}, {"rule 1", 21, 1, 0}, {"rule 2", 12, 0, 1}};
        for (const Expected& e : table) {
            ResultRow row = findRow(run.output, e.scope);
            ASSERT_TRUE(row.found) << e.scope << mode << "\n" << run.output;
            EXPECT_EQ(row.moves, e.moves) << e.scope << mode;
            EXPECT_EQ(row.first, e.first) << e.scope << mode;
            EXPECT_EQ(row.second, e.second) << e.scope << mode;
        }
        EXPECT_EQ(run.exitStatus, 0) << mode << "\n" << run.output;
    }
}

TEST(SoakTool, SuspendedRunAgainstTheEngineHasNoFault) {
    // Each engine stopped except while it answers, START's work on the first
    // move's clock; fresh processes every second game. The limits are loose:
    // a first move pays for START, which on a busy machine (sanitizers, other
    // tests beside it) has taken seconds, so the turn is long and the games
    // are cut short instead.
    SoakRun run = runSoak("--engine '" + EngineProcess::defaultBinary() +
                          "' --suspend --games 4 --size 15,20 --rule 0,4 --turn-ms 1500-2500"
                          " --match-ms 60000 --openings 2-6 --max-moves 8 --seed 5"
                          " --restart-every 2 --max-overrun 3000 --quiet");
    ASSERT_TRUE(expectNoFault(run, 4).found);
    // Two engines, each started twice.
    EXPECT_NE(run.output.find("first START of a process: 4,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("depth of a process's first searched answer: "), std::string::npos)
        << run.output;
}

TEST(SoakTool, ReportsFaultsAndFailsOnThem) {
    ScriptFolder folder;
    struct Case {
        const char* name;
        const char* onMove;
        const char* extra;
        int illegal, crashes, timeouts;
        double minWorstOverrun;
    };
    // With timeout_turn 100 the budget is 0 ms: the slow engine's 300 ms
    // overrun the default 30 ms threshold, and the silent one meets the 2 s
    // hard timeout.
    const Case cases[] = {
        {"occupied", "echo 7,7; return", "", 1, 0, 0, -1e9},
        {"offboard", "echo 15,3; return", "", 1, 0, 0, -1e9},
        {"garbage", "echo 'MOVE 7 7'; return", "", 1, 0, 0, -1e9},
        {"crash", "exit 3", "", 0, 1, 0, -1e9},
        {"silent", "exec sleep 30", "", 0, 0, 1, 1900},
        {"slow", "sleep 0.3", " --max-moves 2", 0, 0, 0, 250},
    };
    for (const Case& c : cases) {
        std::string engine =
            folder.write(c.name, scriptedEngine(FirstMoves, SecondMoves, c.onMove));
        SoakRun run =
            runSoak("--engine '" + engine + "' --games 1 --rule 0 --openings 0 --turn-ms 100" +
                    c.extra + " --quiet");
        ResultRow all = findRow(run.output, "all");
        ASSERT_TRUE(all.found) << c.name << "\n" << run.output;
        EXPECT_EQ(all.illegal, c.illegal) << c.name << "\n" << run.output;
        EXPECT_EQ(all.crashes, c.crashes) << c.name << "\n" << run.output;
        EXPECT_EQ(all.timeouts, c.timeouts) << c.name << "\n" << run.output;
        EXPECT_GE(all.worstOverrun, c.minWorstOverrun) << c.name << "\n" << run.output;
        EXPECT_EQ(run.exitStatus, 1) << c.name << "\n" << run.output;
    }
}

TEST(SoakTool, SendsEachEngineItsOwnInfoLinesAndScoresThem) {
    ScriptFolder folder;
    const std::string engine =
        folder.write("scripted", scriptedEngine(FirstMoves, SecondMoves, ":"));
    // Each engine's input is logged on its way in.
    const std::string logA = folder.write("a.log", "");
    const std::string logB = folder.write("b.log", "");
    const std::string engineA = folder.write("a", "tee -a '" + logA + "' | '" + engine + "'\n");
    const std::string engineB = folder.write("b", "tee -a '" + logB + "' | '" + engine + "'\n");
    SoakRun run = runSoak("--engine '" + engineA + "' --engine2 '" + engineB +
                          "' --games 2 --rule 0 --openings 0 --turn-ms 1000 --quiet"
                          " --info thread_num=2 --info hash_size=-5 --info2 thread_num=1");
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    auto contents = [](const std::string& path) {
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    };
    const std::string inputA = contents(logA), inputB = contents(logB);
    EXPECT_NE(inputA.find("INFO thread_num 2\nINFO hash_size -5\n"), std::string::npos) << inputA;
    EXPECT_EQ(inputA.find("INFO thread_num 1"), std::string::npos) << inputA;
    EXPECT_NE(inputB.find("INFO thread_num 1\n"), std::string::npos) << inputB;
    EXPECT_EQ(inputB.find("thread_num 2"), std::string::npos) << inputB;
    EXPECT_EQ(inputB.find("hash_size"), std::string::npos) << inputB;
    // The scripted first player wins both games, A's first and B's second: one each.
    EXPECT_NE(run.output.find("score of A: 50.0 % +- 69.3 % (1 wins, 1 losses, 0 draws)"),
              std::string::npos)
        << run.output;

    for (const char* bad : {"thread_num", "=2", "Thread_num=2", "thread_num=two", "a=1=2"}) {
        SoakRun refused = runSoak("--engine '" + engine + "' --info '" + bad + "'");
        EXPECT_EQ(refused.exitStatus, 2) << bad << "\n" << refused.output;
    }
}

TEST(SoakTool, WritesEveryGameAsSgf) {
    ScriptFolder folder;
    std::string engine = folder.write("scripted", scriptedEngine(FirstMoves, SecondMoves, ":"));
    char records[] = "/tmp/quorvanta-sgf-test-XXXXXX";
    ASSERT_NE(mkdtemp(records), nullptr);
    const std::string collection = std::string(records) + "/all.sgf";
    for (const std::string& target : {std::string(records), collection}) {
        SoakRun run = runSoak(
            "--engine '" + engine +
            "' --games 3 --rule 0,1,2 --openings 0 --turn-ms 1000 --quiet --sgf '" + target + "'");
        EXPECT_EQ(run.exitStatus, 0) << run.output;
    }
    // The same games as the referee test above: each record holds the moves
    // the engines played and the result the referee gave.
    struct Expected {
        int rule, moves;
        const char* result;
    };
    const Expected table[] = {{0, 11, "B+"}, {1, 21, "B+"}, {2, 12, "W+"}};
    for (int game = 1; game <= 3; ++game) {
        const Expected& e = table[game - 1];
        char name[64];
        std::snprintf(name, sizeof name, "%s/game-%04d.sgf", records, game);
        std::ifstream file(name);
        std::stringstream text;
        text << file.rdbuf();
        SgfGame record;
        std::string error;
        ASSERT_TRUE(parseSgf(text.str(), record, error)) << name << ": " << error;
        EXPECT_EQ(record.size, 15);
        EXPECT_EQ(record.rule, e.rule);
        EXPECT_EQ(static_cast<int>(record.moves.size()), e.moves) << name;
        EXPECT_EQ(record.result, e.result) << name;
        ASSERT_GE(record.moves.size(), 2u);
        EXPECT_EQ(pointText(record.moves[0]), "0,0");
        EXPECT_EQ(pointText(record.moves[1]), "0,14");
        std::remove(name);
    }
    // One file for a whole run is an SGF collection: the three game trees in order.
    std::ifstream file(collection);
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    size_t trees = 0;
    for (size_t at = all.find("(;"); at != std::string::npos; at = all.find("(;", at + 1))
        ++trees;
    EXPECT_EQ(trees, 3u);
    SgfGame first;
    std::string error;
    ASSERT_TRUE(parseSgf(all, first, error)) << error;
    EXPECT_EQ(first.moves.size(), 11u);
    std::remove(collection.c_str());
    rmdir(records);
}

} // namespace

// A scripted swap2 player: it proposes three fixed stones, and as the player
// who decides it goes through every choice in turn (after three stones:
// swap, one stone, two stones; after five: swap, one stone); in play it takes
// the points of `moves` in order.
std::string swap2Engine(const std::string& moves) {
    return "moves='" + moves +
           "'; n=0; three=0; five=0\n"
           "while IFS= read -r line; do\n"
           "  line=$(printf '%s' \"$line\" | tr -d '\\r')\n"
           "  case \"$line\" in\n"
           "    START*|RESTART*) echo OK ;;\n"
           "    SWAP2BOARD*) count=0\n"
           "      while IFS= read -r row; do case \"$row\" in D*) break ;; esac; "
           "count=$((count + 1)); done\n"
           "      case $count in\n"
           "        0) echo '7,7 8,8 7,9' ;;\n"
           "        3) three=$((three + 1)); case $((three % 3)) in 1) echo SWAP ;; 2) echo 6,8 ;; "
           "*) echo '6,8 9,9' ;; esac ;;\n"
           "        5) five=$((five + 1)); case $((five % 2)) in 1) echo SWAP ;; *) echo 6,6 ;; "
           "esac ;;\n"
           "      esac ;;\n"
           "    BOARD*) while IFS= read -r row; do case \"$row\" in D*) break ;; esac; done\n"
           "            n=1; echo \"$moves\" | cut -d' ' -f$n ;;\n"
           "    TURN*) n=$((n + 1)); echo \"$moves\" | cut -d' ' -f$n ;;\n"
           "    END*) exit 0 ;;\n"
           "  esac\n"
           "done\n";
}

// Swap2 driven as judges drive it, in both roles and stopped between answers:
// every branch of the decisions is taken and played on, and a SWAP or several
// stones where they are not allowed are illegal answers.
TEST(SoakTool, Swap2TakesEveryBranchOfTheDecisions) {
    ScriptFolder folder;
    const std::string a = folder.write("swap2-a", swap2Engine("0,0 2,0 4,0 6,0 8,0 10,0 12,0"));
    const std::string b =
        folder.write("swap2-b", swap2Engine("0,14 2,14 4,14 6,14 8,14 10,14 12,14"));
    SoakRun run = runSoak("--engine '" + a + "' --engine2 '" + b +
                          "' --games 12 --rule 1,0 --turn-ms 1000 --swap2 --suspend "
                          "--max-moves 6 --quiet");
    expectNoFault(run, 12);
    int atThree[3] = {0, 0, 0};
    int atFive[2] = {0, 0};
    const size_t at = run.output.find("swap2 after three stones:");
    ASSERT_NE(std::string::npos, at) << run.output;
    ASSERT_EQ(5, std::sscanf(run.output.c_str() + at,
                             "swap2 after three stones: swap %d, one stone %d, two stones %d; "
                             "after five: swap %d, one stone %d",
                             &atThree[0], &atThree[1], &atThree[2], &atFive[0], &atFive[1]))
        << run.output;
    for (int count : {atThree[0], atThree[1], atThree[2], atFive[0], atFive[1]})
        EXPECT_GE(count, 1) << run.output;
    EXPECT_EQ(run.exitStatus, 0) << run.output;

    // An engine that swaps before any stone is placed answers illegally.
    const std::string early = folder.write(
        "swap2-early", "while IFS= read -r line; do case \"$line\" in START*|RESTART*) echo OK ;; "
                       "SWAP2BOARD*) while IFS= read -r row; do case \"$row\" in D*) break ;; "
                       "esac; done; echo SWAP ;; END*) exit 0 ;; esac; done\n");
    run = runSoak("--engine '" + early + "' --games 1 --rule 1 --swap2 --quiet");
    EXPECT_EQ(1, findRow(run.output, "all").illegal) << run.output;
    EXPECT_EQ(run.exitStatus, 1);
}

// Swap2 games of the engine against itself: both roles, no fault.
TEST(SoakTool, Swap2RunAgainstTheEngineHasNoFault) {
    SoakRun run = runSoak("--engine '" + EngineProcess::defaultBinary() +
                          "' --games 2 --rule 1,0 --turn-ms 300 --match-ms 30000 --swap2 "
                          "--max-moves 12 --max-overrun 150 --quiet");
    expectNoFault(run, 2);
    EXPECT_NE(std::string::npos, run.output.find("swap2 after three stones:")) << run.output;
    EXPECT_EQ(run.exitStatus, 0) << run.output;
}
