// The soak tool's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A closed range of integers; a single value has low == high.
struct IntRange {
    int low;
    int high;
};

struct SoakOptions {
    std::string engine = "./build/quorvanta";
    std::string engine2; // empty: the same binary as engine
    int games = 10;
    int firstGame = 1; // number of the first game: a series can be resumed or one game replayed
    std::vector<int> sizes{15};
    std::vector<int> rules{0, 1, 2};
    IntRange turnMs{100, 1000};
    IntRange matchMs{30000, 30000};
    IntRange openings{2, 6};
    uint64_t seed = 1;
    bool quiet = false;
    std::string timingFile; // when set, one CSV line per engine answer is written there
    std::string sgfPath;    // when set, every game is written there as SGF (a folder or one file)
    int maxMoves = 0;       // engine answers per game before a draw is declared; 0: no limit
    double maxOverrunMs = 30.0;
    int restartEvery = 0; // end both engines after every this many games; 0: never
    // INFO lines of each engine's own ("key value"), sent with the time limits
    // before every game: --info for engine A, --info2 for engine B.
    std::vector<std::string> engineInfo[2];
    // Stop each engine process (SIGSTOP) except while it answers a request, as
    // judges do that forbid thinking on the opponent's time.
    bool suspend = false;
    // Open every game with swap2 (SWAP2BOARD), as tournaments that play it do.
    bool swap2 = false;
};

// Most opening stones: with at most four stones of the first player no
// opening can hold a five or a point forbidden to him under rule 2.
constexpr int MaxOpeningStones = 8;

// Returns whether the arguments were understood; on failure error says why.
// help is set when --help was given.
bool parseOptions(int argc, char** argv, SoakOptions& options, bool& help, std::string& error);

// Returns the usage text.
std::string usageText();
