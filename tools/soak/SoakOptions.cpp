/*
 * Turns the command line into a SoakOptions, or into a one-line reason why it can't. parseOptions
 * walks the arguments from left to right, hands each value to a small parser with the bounds of
 * that option, and stops at the first error or request for help. The parsers for ranges, lists and
 * INFO lines all build on parseInt and set their result only once the whole text has passed. Since
 * the fields already hold their defaults, an option that isn't given keeps its default. The check
 * that involves two options waits until all arguments have been read.
 */
#include "SoakOptions.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Returns whether text is a whole decimal integer within [low, high].
bool parseInt(const std::string& text, long long low, long long high, long long& value) {
    // strtoll would read empty text as 0 with end on the terminator, which the test below would
    // accept. The list and range parsers count on this refusal for inputs such as "15," and "5-".
    if (text.empty()) return false;
    // strtoll sets errno on overflow but doesn't clear it on success, so a value left from an
    // earlier call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    // value is written even when the result is false, so callers must look at the result first.
    // Base 10 reads "010" as ten and stops "0x10" at the x.
    value = std::strtoll(text.c_str(), &end, 10);
    // The errno test catches overflow even where high is INT64_MAX and the clamped value would
    // pass the bounds.
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Returns whether text is "N" or "A-B" with low <= A <= B <= high.
bool parseRange(const std::string& text, int low, int high, IntRange& range) {
    // The search starts at the second character so that a leading minus sign belongs to the
    // number: "-5" is one value, while "100-1000" splits at index 3 into 100 and 1000.
    size_t dash = text.find('-', 1);
    long long a = 0, b = 0;
    if (dash == std::string::npos) {
        if (!parseInt(text, low, high, a)) return false;
        b = a;
    } else if (!parseInt(text.substr(0, dash), low, high, a) ||
               !parseInt(text.substr(dash + 1), low, high, b)) {
        return false;
    }
    // Both ends may be within bounds and still be reversed, as in "6-2".
    if (a > b) return false;
    range = IntRange{static_cast<int>(a), static_cast<int>(b)};
    return true;
}

// Returns whether text is a comma-separated list of integers within [low, high].
bool parseList(const std::string& text, int low, int high, std::vector<int>& list) {
    // Collected apart from the result, so a bad entry late in the text leaves the caller's list as
    // it was.
    std::vector<int> values;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        long long v = 0;
        if (!parseInt(
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                low, high, v))
            return false;
        // Duplicates and order are kept and matter, because main picks entries by game index
        // modulo the list size: "0,0,1" plays rule 0 in two games out of three. Success means at
        // least one entry, so that modulo has no zero divisor.
        values.push_back(static_cast<int>(v));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    list = values;
    return true;
}

// Returns whether text is KEY=VALUE with a key of lower-case letters, digits
// and underscores and an integer value; sets line to "KEY VALUE".
bool parseInfo(const std::string& text, std::string& line) {
    const size_t equals = text.find('=');
    // The key must have 1 to 32 characters. Only the first '=' splits, so "a=b=3" fails later,
    // when "b=3" is read as a number.
    if (equals == std::string::npos || equals == 0 || equals > 32) return false;
    for (size_t k = 0; k < equals; ++k) {
        const char c = text[k];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    long long value = 0;
    if (!parseInt(text.substr(equals + 1), INT32_MIN, INT32_MAX, value)) return false;
    // The number is written anew from its parsed value, so "thread_num=+02" becomes "thread_num
    // 2". prepareEngine puts "INFO " in front and ends the line.
    line = text.substr(0, equals) + " " + std::to_string(value);
    return true;
}

} // namespace

std::string usageText() {
    // The defaults and bounds in this text are typed by hand: change them together with the
    // initialisers in SoakOptions and the limits in parseOptions.
    return "usage: quorvanta-soak [options]\n"
           "Plays the engine against itself (or a second engine) over the manager protocol,\n"
           "judges every game and reports answers that are illegal, late or missing.\n"
           "  --engine PATH       engine binary (default ./build/quorvanta)\n"
           "  --engine2 PATH      second engine (default: the same binary)\n"
           "  --games N           games to play (default 10)\n"
           "  --first-game N      number of the first game; with the same seed and lists,\n"
           "                      --first-game 7 --games 1 replays the settings of game 7 (default "
           "1)\n"
           "  --size S[,S...]     board sizes 5..20, cycled over the games (default 15)\n"
           "  --rule R[,R...]     rules 0 free style, 1 exactly five, 2 or 4 first player\n"
           "                      restricted, cycled over the games (default 0,1,2)\n"
           "  --turn-ms T|A-B     timeout_turn, or a range drawn per game (default 100-1000)\n"
           "  --match-ms M|A-B    timeout_match per game and side (default 30000)\n"
           "  --openings K|A-B    stones placed before the engines play, 0..8 (default 2-6)\n"
           "  --seed X            seed of openings and time limits (default 1)\n"
           "  --max-moves N       declare a draw after N engine moves in a game (default: no "
           "limit)\n"
           "  --max-overrun MS    worst tolerated overrun of the move budget (default 30)\n"
           "  --restart-every N   end both engines after every N-th game, so the next one\n"
           "                      starts fresh processes (default: keep them)\n"
           "  --suspend           keep each engine stopped (SIGSTOP) except while it answers:\n"
           "                      a new process is stopped as soon as it starts, START and\n"
           "                      the limits written into it; each request is written while\n"
           "                      it is stopped, the clock starts when it is continued, and\n"
           "                      the OK to START is read with the first answer, on that\n"
           "                      move's clock\n"
           "  --swap2             open every game with swap2 as tournaments do (SWAP2BOARD):\n"
           "                      the first player proposes three stones, the second swaps,\n"
           "                      adds one or adds two, after two the first swaps or adds\n"
           "                      one; no opening stones; rules 0 and 1 only\n"
           "  --quiet             no line per game, only faults and the results table\n"
           "  --timings FILE      write one CSV line per engine answer to FILE\n"
           "  --sgf DIR|FILE      write every game as SGF: one file per game in a folder,\n"
           "                      or all games appended to one file\n"
           "  --info KEY=VALUE    send INFO KEY VALUE to engine A before every game (repeatable),\n"
           "                      e.g. --info thread_num=2\n"
           "  --info2 KEY=VALUE   the same for engine B\n"
           "Exit status: 0 when no answer was illegal, late or missing and no engine crashed;\n"
           "1 otherwise; 2 for a usage error.\n";
}

// Fields are set as the arguments are read, so after a failure options may be partly changed. A
// repeated option replaces its earlier value, except --info and --info2, which add a line each
// time.
bool parseOptions(int argc, char** argv, SoakOptions& options, bool& help, std::string& error) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            // Returning at once leaves later arguments unread and skips the swap2 check, but an
            // error before --help still wins.
            help = true;
            return true;
        }
        // Options without a value come before the test for a missing value, so they can stand last
        // and don't swallow the next argument.
        if (name == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (name == "--suspend") {
            options.suspend = true;
            continue;
        }
        if (name == "--swap2") {
            options.swap2 = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = "missing value after " + name;
            return false;
        }
        const std::string value = argv[++i];
        long long number = 0;
        bool ok = true;
        if (name == "--engine") {
            options.engine = value;
        } else if (name == "--engine2") {
            options.engine2 = value;
        } else if (name == "--timings") {
            options.timingFile = value;
        } else if (name == "--sgf") {
            // An empty path is refused because main takes an empty sgfPath to mean that no records
            // are wanted.
            options.sgfPath = value;
            ok = !value.empty();
        } else if (name == "--info" || name == "--info2") {
            std::string line;
            ok = parseInfo(value, line);
            if (ok) options.engineInfo[name == "--info" ? 0 : 1].push_back(line);
        } else if (name == "--games") {
            // With both this and --first-game limited to 1000000, the end of main's game loop is
            // at most 999999 + 1000000, well within int.
            ok = parseInt(value, 1, 1000000, number);
            options.games = static_cast<int>(number);
        } else if (name == "--first-game") {
            ok = parseInt(value, 1, 1000000, number);
            options.firstGame = static_cast<int>(number);
        } else if (name == "--size") {
            ok = parseList(value, 5, 20, options.sizes);
        } else if (name == "--rule") {
            ok = parseList(value, 0, 4, options.rules);
            // The bounds 0 to 4 let 3 through, so it is refused here. Keeping ok in the condition
            // preserves a failure of parseList, which leaves the former rules in place.
            for (int rule : options.rules)
                ok = ok && rule != 3;
        } else if (name == "--turn-ms") {
            // 0 is refused: the engine reads timeout_turn 0 as 200 ms.
            ok = parseRange(value, 1, 100000000, options.turnMs);
        } else if (name == "--match-ms") {
            // 0 is refused: the engine reads timeout_match 0 as no match limit.
            ok = parseRange(value, 1, 1000000000, options.matchMs);
        } else if (name == "--openings") {
            ok = parseRange(value, 0, MaxOpeningStones, options.openings);
        } else if (name == "--seed") {
            ok = parseInt(value, 0, INT64_MAX, number);
            options.seed = static_cast<uint64_t>(number);
        } else if (name == "--max-moves") {
            // 0 can't be given, as it is the default that stands for no limit.
            ok = parseInt(value, 1, 400, number);
            options.maxMoves = static_cast<int>(number);
        } else if (name == "--restart-every") {
            // main tests the game number, not the games played so far: with --first-game 7 and a
            // value of 5, the first restart follows game 10.
            ok = parseInt(value, 1, 1000000, number);
            options.restartEvery = static_cast<int>(number);
        } else if (name == "--max-overrun") {
            char* end = nullptr;
            options.maxOverrunMs = std::strtod(value.c_str(), &end);
            // Fractions such as "12.5" are accepted. "nan" is refused because its comparison with
            // 0 is false.
            ok = !value.empty() && *end == '\0' && options.maxOverrunMs >= 0;
        } else {
            error = "unknown option " + name;
            return false;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    // Renju keeps its own opening rules.
    if (options.swap2)
        for (int rule : options.rules)
            if (rule != 0 && rule != 1) {
                // Tested after the loop because --rule may follow --swap2. The default rules 0,1,2
                // include 2, so --swap2 without --rule ends here too.
                error = "--swap2 plays rules 0 and 1 only (give --rule 0,1, 1 or 0)";
                return false;
            }
    return true;
}
