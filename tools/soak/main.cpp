// quorvanta-soak: plays engine against engine over the manager protocol, as a
// tournament manager would, judges every game itself and reports how the
// engines kept to their move budget. Standard library and POSIX only: the
// engines are seen through their pipes and nothing else.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineLink.h"
#include "Judge.h"
#include "Sgf.h"
#include "SoakOptions.h"

namespace {

using Clock = std::chrono::steady_clock;

// START, RESTART and END are answered without a search, but a fresh process
// may first clear a large hash table (slowly under sanitizers).
constexpr int SetupTimeoutMs = 30000;
// Time beyond the budget after which a missing answer counts as a timeout.
constexpr int HardTimeoutSlackMs = 2000;

enum class Fault { None, Illegal, Crash, Timeout };
enum class Outcome { FirstWins, SecondWins, Draw, Illegal, Crash, Timeout };

struct GamePlan {
    int number;
    int size;
    int rule;
    int turnMs;
    int matchMs;
    std::vector<Point> opening;
    int firstEngine; // 0: engine A plays the first stones, 1: engine B does
};

// One engine answer as measured by the tool.
struct MoveTiming {
    int game;
    int moveNumber; // stones on the board after this answer
    int rule;
    int budgetMs; // min(time_left / 7, timeout_turn) - 100: the most the engine may think
    int timeLeftMs;
    double elapsedMs; // from writing the request line (--suspend: continuing the
                      // process) to reading the answer line
    bool legal;
    int depth;        // depth of the engine's summary line; -1 for an answer without search
    bool firstSearch; // the first searched answer of the engine process
};

// A START or RESTART written to a stopped engine (--suspend), whose OK is
// read with its next answer; a game that ends before the engine has answered
// leaves it pending when the next game's command is written.
struct PendingSetup {
    bool restart;
    bool freshProcess;
};

// What the tool keeps on each engine process beside its link.
struct EngineState {
    bool searched = false; // the process has given a searched answer
    std::vector<PendingSetup> pending;
};

// One START or RESTART reply: from writing the command line (--suspend:
// continuing the process with the first request) to reading "OK".
struct SetupTiming {
    bool restart;
    bool freshProcess; // the first START of a new engine process
    double elapsedMs;
};

// What the tool measured besides the moves.
struct SetupRecord {
    std::vector<SetupTiming> setups;
    long peakKiB = -1; // the most resident memory any engine held
    long enginePeakKiB[2] = {-1, -1};
    double engineCpuSeconds[2] = {0, 0}; // processor time of each engine's processes
    pid_t sampledPid[2] = {-1, -1};      // the process each engine's last sample came from
    double sampledCpu[2] = {0, 0};       // and its processor time then
};

// Returns the processor time (user and system, all threads) the engine's
// process has used so far, 0 when it cannot be read. On a shared machine an
// engine with more search threads gets more of the processors only as far as
// the scheduler gives them, which this shows.
double cpuSeconds(const EngineLink& engine) {
    if (!engineRunning(engine)) return 0;
    const std::string path = "/proc/" + std::to_string(engine.pid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return 0;
    char text[1024];
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    // The fields after the command name, which ends at the last ')'.
    const char* rest = std::strrchr(text, ')');
    unsigned long long user = 0, system = 0;
    if (rest == nullptr ||
        std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2)
        return 0;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Samples the peak memory and processor time of engine e before the process may go away.
void notePeakMemory(const EngineLink& engine, int e, SetupRecord& record) {
    const long peak = peakMemoryKiB(engine);
    record.peakKiB = std::max(record.peakKiB, peak);
    record.enginePeakKiB[e] = std::max(record.enginePeakKiB[e], peak);
    // The processor time is sampled after every game; a process counts once.
    const double cpu = cpuSeconds(engine);
    if (cpu <= 0) return;
    const bool same = record.sampledPid[e] == engine.pid;
    record.engineCpuSeconds[e] += same ? cpu - record.sampledCpu[e] : cpu;
    record.sampledPid[e] = engine.pid;
    record.sampledCpu[e] = cpu;
}

// The swap2 decisions of a game (--swap2), as the engines answered them.
enum class Swap2Choice { None, Swap, OneStone, TwoStones };

struct GameSummary {
    int rule;
    Outcome outcome;
    bool capped;                             // a draw declared at --max-moves, not a full board
    int winner;                              // engine that made the five: 0 A, 1 B, -1 none
    std::vector<Point> moves;                // opening stones included, for the game record
    int blackEngine = 0;                     // the engine that played Black (after any swap)
    Swap2Choice atThree = Swap2Choice::None; // the second player's choice after three stones
    Swap2Choice atFive = Swap2Choice::None;  // the first player's choice after five
};

struct Tally {
    int games = 0;
    int firstWins = 0;
    int secondWins = 0;
    int draws = 0;
    int illegal = 0;
    int crashes = 0;
    int timeouts = 0;
    int zeroClockMoves = 0;
    std::vector<double> overruns;
    double elapsedSum = 0;
};

double overrunOf(const MoveTiming& m) {
    return m.elapsedMs - std::max(m.budgetMs, 0);
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char* engineName(int engine) {
    return engine == 0 ? "A" : "B";
}

std::string joinPoints(const std::vector<Point>& points) {
    std::string text;
    for (const Point& p : points)
        text += (text.empty() ? "" : " ") + pointText(p);
    return text;
}

// Returns whether the answer is exactly "x,y" with two integers.
bool parseAnswer(const std::string& answer, Point& p) {
    char tail = 0;
    return std::sscanf(answer.c_str(), "%d,%d%c", &p.x, &p.y, &tail) == 2;
}

// Turns a fault into a dead or killed engine so that the next game starts a
// fresh process: after a timeout or a garbled answer its output can no longer
// be trusted to line up with our requests.
void retireEngine(EngineLink& engine, Fault fault, std::string& detail) {
    if (fault == Fault::Crash)
        detail += " (" + reapEngine(engine, 2000) + ")";
    else
        killEngine(engine);
}

// Stops the engine process (--suspend) and waits until it has stopped or ended;
// an ended one is left to be reaped as before.
void suspendEngine(const EngineLink& engine) {
    if (!engineRunning(engine) || kill(engine.pid, SIGSTOP) != 0) return;
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(engine.pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
}

void resumeEngine(const EngineLink& engine) {
    if (engineRunning(engine)) kill(engine.pid, SIGCONT);
}

// Returns Fault::None when the engine has taken the settings and the new game.
Fault prepareEngine(EngineLink& engine, EngineState& state, const GamePlan& plan,
                    const SoakOptions& options, const std::vector<std::string>& info,
                    SetupRecord& record, std::string& detail) {
    const bool fresh = !engineRunning(engine);
    if (fresh && !startEngine(engine)) {
        detail = "could not start " + engine.path;
        return Fault::Crash;
    }
    if (fresh) state = EngineState{};
    const bool restart = engine.boardSize == plan.size;
    const std::string command = restart ? "RESTART" : "START " + std::to_string(plan.size);
    std::string limits = "INFO timeout_turn " + std::to_string(plan.turnMs) +
                         "\nINFO timeout_match " + std::to_string(plan.matchMs) + "\n";
    for (const std::string& line : info)
        limits += "INFO " + line + "\n";
    const std::string rule = "INFO rule " + std::to_string(plan.rule) + "\n";
    if (options.suspend) {
        // As a judge that stops its engines: everything goes in at once and the
        // process is stopped before it can answer. A fresh process is stopped
        // before anything is written, as such a judge creates it: one that read
        // START while running would prepare its table for a manager that
        // waits for OK, and finish that on its first move's clock.
        if (fresh) suspendEngine(engine);
        if (!sendText(engine, limits + command + "\n" + rule)) {
            detail = "input closed before " + command;
            return Fault::Crash;
        }
        suspendEngine(engine);
        state.pending.push_back(PendingSetup{restart, fresh});
        engine.boardSize = plan.size;
        return Fault::None;
    }
    std::string line;
    if (!sendText(engine, limits)) {
        detail = "input closed before " + command;
        return Fault::Crash;
    }
    // The reply is timed from the command line alone, as a manager waiting for it sees it.
    const Clock::time_point start = Clock::now();
    if (!sendText(engine, command + "\n")) {
        detail = "input closed before " + command;
        return Fault::Crash;
    }
    ReadStatus status = readAnswer(engine, SetupTimeoutMs, line);
    if (status == ReadStatus::Line)
        record.setups.push_back(SetupTiming{restart, fresh, millisecondsSince(start)});
    if (status == ReadStatus::Closed) {
        detail = "output closed after " + command;
        return Fault::Crash;
    }
    if (status == ReadStatus::TimedOut) {
        detail = "no answer to " + command;
        return Fault::Timeout;
    }
    if (line != "OK") {
        detail = "answered \"" + line + "\" to " + command;
        return Fault::Illegal;
    }
    engine.boardSize = plan.size;
    // START clears the exact-five rule, so the rule is sent after it.
    if (!sendText(engine, rule)) {
        detail = "input closed after " + command;
        return Fault::Crash;
    }
    return Fault::None;
}

// Returns the depth of the engine's summary line among messages
// ("MESSAGE Nodes=..., depth=D-P, ..."), or -1 when it wrote none.
int summaryDepth(const std::vector<std::string>& messages) {
    int depth = -1;
    for (const std::string& line : messages) {
        if (line.compare(0, 14, "MESSAGE Nodes=") != 0) continue;
        const size_t at = line.find(", depth=");
        if (at != std::string::npos) depth = std::atoi(line.c_str() + at + 8);
    }
    return depth;
}

// Returns the BOARD block that hands the whole position to an engine about to
// play colour `colour` (1 first player, 2 second): who = 1 marks its own stones.
std::string boardBlock(const std::vector<Point>& stones, int colour) {
    std::string text = "BOARD\n";
    for (size_t k = 0; k < stones.size(); ++k) {
        const int stoneColour = k % 2 == 0 ? 1 : 2;
        text += pointText(stones[k]) + "," + (stoneColour == colour ? "1" : "2") + "\n";
    }
    return text + "DONE\n";
}

Outcome outcomeOf(Fault fault) {
    return fault == Fault::Illegal ? Outcome::Illegal
           : fault == Fault::Crash ? Outcome::Crash
                                   : Outcome::Timeout;
}

// Plays one game and returns how it ended; appends the timing of every
// engine answer to timings. Each engine's first request of the game carries
// the whole position (BEGIN on an empty board, else BOARD); after that every
// request is TURN with the opponent's last move.
GameSummary playGame(EngineLink engines[2], EngineState states[2], const GamePlan& plan,
                     const SoakOptions& options, std::vector<MoveTiming>& timings,
                     SetupRecord& record) {
    // 1. Both engines take the settings and a new game; a refusal ends the game as a fault.
    GameSummary summary{plan.rule, Outcome::Draw, false, -1, {}};
    for (int e = 0; e < 2; ++e) {
        std::string detail;
        Fault fault = prepareEngine(engines[e], states[e], plan, options, options.engineInfo[e],
                                    record, detail);
        if (fault != Fault::None) {
            notePeakMemory(engines[e], e, record);
            retireEngine(engines[e], fault, detail);
            std::printf("game %d: engine %s %s\n", plan.number, engineName(e), detail.c_str());
            summary.outcome = outcomeOf(fault);
            return summary;
        }
    }

    // 2. The opening is laid on the referee's board; the engines get it with their first request.
    JudgeBoard board;
    clearBoard(board, plan.size, plan.rule);
    std::vector<Point> stones = plan.opening;
    for (size_t k = 0; k < stones.size(); ++k)
        placeStone(board, stones[k].x, stones[k].y, k % 2 == 0 ? 1 : 2);

    // 3. Alternate requests until a win, a full board, the move cap or a fault.
    long long clockLeft[2] = {plan.matchMs, plan.matchMs}; // by engine
    bool informed[2] = {false, false};
    double worstOverrun = -1e9;
    int answers = 0;
    std::string ending;
    int blackEngine = plan.firstEngine;
    // A swap2 answer names three stones on an empty board, else SWAP or up
    // to stonesAllowed stones.
    bool swap2Phase = false;
    size_t stonesAllowed = 1;
    std::vector<Point> answerStones;

    // Sends one request to engine `who` (with its time left before it) and
    // reads the answer, timing it as a move; returns false, with the game's
    // ending set, when a fault ended the game.
    std::string answer;
    std::vector<std::string> messages;
    auto ask = [&](int who, const std::string& request) -> bool {
        EngineLink& engine = engines[who];
        const int timeLeft = static_cast<int>(std::max(clockLeft[who], 0LL));
        const int budget = std::min(timeLeft / 7, plan.turnMs) - 100;
        answer.clear();
        messages.clear();
        Fault fault = Fault::None;
        std::string detail;
        double elapsed = 0;
        EngineState& state = states[who];
        if (!sendText(engine, "INFO time_left " + std::to_string(timeLeft) + "\n")) {
            fault = Fault::Crash;
            detail = "input closed";
        } else {
            Clock::time_point start = Clock::now();
            const int timeoutMs = std::max(budget, 0) + HardTimeoutSlackMs;
            if (!sendText(engine, request)) {
                fault = Fault::Crash;
                detail = "input closed";
            } else {
                // --suspend: the move's clock starts when the process is continued.
                if (options.suspend) {
                    start = Clock::now();
                    resumeEngine(engine);
                }
                ReadStatus status = ReadStatus::Line;
                for (const PendingSetup& setup : state.pending) {
                    const int leftMs = timeoutMs - static_cast<int>(millisecondsSince(start));
                    status = readAnswer(engine, std::max(leftMs, 0), answer, &messages);
                    if (status != ReadStatus::Line) break;
                    record.setups.push_back(
                        SetupTiming{setup.restart, setup.freshProcess, millisecondsSince(start)});
                    if (answer != "OK") {
                        fault = Fault::Illegal;
                        detail = "answered \"" + answer + "\" to " +
                                 (setup.restart ? "RESTART" : "START");
                        break;
                    }
                }
                state.pending.clear();
                if (status == ReadStatus::Line && fault == Fault::None) {
                    const int leftMs = timeoutMs - static_cast<int>(millisecondsSince(start));
                    status = readAnswer(engine, std::max(leftMs, 0), answer, &messages);
                }
                elapsed = millisecondsSince(start);
                if (status == ReadStatus::Closed) {
                    fault = Fault::Crash;
                    detail = "output closed";
                } else if (status == ReadStatus::TimedOut) {
                    fault = Fault::Timeout;
                    detail = "no answer within " +
                             std::to_string(std::max(budget, 0) + HardTimeoutSlackMs) + " ms";
                }
            }
        }
        // A fault retires the engine and ends the game against it.
        auto endOnFault = [&](Fault kind, const char* what) {
            notePeakMemory(engine, who, record);
            retireEngine(engine, kind, detail);
            summary.outcome = outcomeOf(kind);
            ending = "engine " + std::string(engineName(who)) + " " + what + ": " + detail;
        };
        if (fault == Fault::Crash) {
            endOnFault(fault, "crashed");
            return false;
        }
        if (fault == Fault::Illegal) {
            endOnFault(fault, "refused the new game");
            return false;
        }
        if (options.suspend && fault == Fault::None) suspendEngine(engine);

        // The stones the answer names: one for a move, up to three in swap2;
        // SWAP names none.
        std::vector<Point> placed;
        bool legal = fault == Fault::None;
        const bool swapAnswer = legal && swap2Phase && !stones.empty() && answer == "SWAP";
        if (legal && !swapAnswer) {
            JudgeBoard trial = board;
            size_t from = 0;
            while (legal && from <= answer.size()) {
                size_t end = answer.find(' ', from);
                if (end == std::string::npos) end = answer.size();
                Point p{-1, -1};
                legal =
                    parseAnswer(answer.substr(from, end - from), p) && isFreePoint(trial, p.x, p.y);
                if (legal) {
                    placeStone(trial, p.x, p.y, 1);
                    placed.push_back(p);
                }
                from = end + 1;
            }
            legal = legal && !placed.empty() && placed.size() <= stonesAllowed &&
                    (!swap2Phase || !stones.empty() || placed.size() == 3);
        }
        // A timed-out request is timed too: it is the worst overrun there is.
        const int depth = summaryDepth(messages);
        timings.push_back(MoveTiming{plan.number, static_cast<int>(stones.size() + placed.size()),
                                     plan.rule, budget, timeLeft, elapsed, legal, depth,
                                     depth >= 0 && !state.searched});
        if (depth >= 0) state.searched = true;
        worstOverrun = std::max(worstOverrun, overrunOf(timings.back()));
        clockLeft[who] -= std::llround(elapsed);
        ++answers;
        if (fault == Fault::Timeout) {
            endOnFault(fault, "timed out");
            return false;
        }
        if (!legal) {
            detail = "answered \"" + answer + "\"";
            endOnFault(Fault::Illegal, "made an illegal answer");
            return false;
        }
        answerStones = placed;
        return true;
    };

    // 3a. Swap2 (--swap2), as a judge runs it: the first player proposes three
    //     stones, the second swaps, adds one or adds two; after two the first
    //     swaps or adds one. The requests carry the stones in move order and
    //     no colour; each engine then learns the game with a BOARD.
    bool ended = false;
    if (options.swap2) {
        const int first = plan.firstEngine;
        const int second = 1 - first;
        auto swap2Request = [&]() {
            std::string text = "SWAP2BOARD\n";
            for (const Point& p : stones)
                text += pointText(p) + "\n";
            return text + "DONE\n";
        };
        auto place = [&](const std::vector<Point>& points) {
            for (const Point& p : points) {
                placeStone(board, p.x, p.y, stones.size() % 2 == 0 ? 1 : 2);
                stones.push_back(p);
            }
        };
        swap2Phase = true;
        stonesAllowed = 3;
        ended = !ask(first, swap2Request());
        if (!ended) {
            place(answerStones);
            stonesAllowed = 2;
            ended = !ask(second, swap2Request());
        }
        if (!ended) {
            if (answerStones.empty()) {
                summary.atThree = Swap2Choice::Swap;
                blackEngine = second;
            } else if (answerStones.size() == 1) {
                summary.atThree = Swap2Choice::OneStone;
                blackEngine = first;
                place(answerStones);
            } else {
                summary.atThree = Swap2Choice::TwoStones;
                place(answerStones);
                stonesAllowed = 1;
                ended = !ask(first, swap2Request());
                if (!ended) {
                    summary.atFive =
                        answerStones.empty() ? Swap2Choice::Swap : Swap2Choice::OneStone;
                    blackEngine = answerStones.empty() ? first : second;
                    place(answerStones);
                }
            }
        }
        swap2Phase = false;
        stonesAllowed = 1;
    }
    summary.blackEngine = blackEngine;

    while (!ended) {
        const int colourIndex = static_cast<int>(stones.size() % 2);
        const int who = colourIndex == 0 ? blackEngine : 1 - blackEngine;
        std::string request;
        if (!informed[who])
            request = stones.empty() ? "BEGIN\n" : boardBlock(stones, colourIndex + 1);
        else
            request = "TURN " + pointText(stones.back()) + "\n";
        informed[who] = true;
        if (!ask(who, request)) break;
        const Point p = answerStones.front();

        placeStone(board, p.x, p.y, colourIndex + 1);
        stones.push_back(p);
        if (makesWin(board, p.x, p.y)) {
            summary.outcome = colourIndex == 0 ? Outcome::FirstWins : Outcome::SecondWins;
            summary.winner = who;
            ending = std::string(colourIndex == 0 ? "first" : "second") + " player (engine " +
                     engineName(who) + ") wins";
            break;
        }
        if (board.stones == plan.size * plan.size) {
            ending = "draw (full board)";
            break;
        }
        if (options.maxMoves > 0 && answers >= options.maxMoves) {
            summary.capped = true;
            ending = "draw (move cap)";
            break;
        }
    }

    for (int e = 0; e < 2; ++e)
        notePeakMemory(engines[e], e, record);
    summary.moves = stones;

    // 4. One line per game; a fault also shows the whole game so it can be replayed.
    const bool fault = summary.outcome == Outcome::Illegal || summary.outcome == Outcome::Crash ||
                       summary.outcome == Outcome::Timeout;
    if (!options.quiet || fault) {
        std::printf("game %d: %d lines, rule %d, turn %d ms, match %d ms, opening [%s], A plays "
                    "%s: %s after %d "
                    "moves",
                    plan.number, plan.size, plan.rule, plan.turnMs, plan.matchMs,
                    joinPoints(plan.opening).c_str(), plan.firstEngine == 0 ? "first" : "second",
                    ending.c_str(), answers);
        if (answers > 0) std::printf(", worst overrun %.1f ms", worstOverrun);
        std::printf("\n");
        if (fault) std::printf("  moves: %s\n", joinPoints(stones).c_str());
        std::fflush(stdout);
    }
    return summary;
}

// Returns the 99th percentile (nearest rank) of values, which must not be empty.
double percentile99(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(values.size())));
    return values[std::max<size_t>(rank, 1) - 1];
}

// Returns the tally of the games and answers under rule (or all rules for -1).
Tally tallyFor(int rule, const std::vector<GameSummary>& games,
               const std::vector<MoveTiming>& timings) {
    Tally t;
    for (const GameSummary& g : games) {
        if (rule >= 0 && g.rule != rule) continue;
        ++t.games;
        switch (g.outcome) {
        case Outcome::FirstWins:
            ++t.firstWins;
            break;
        case Outcome::SecondWins:
            ++t.secondWins;
            break;
        case Outcome::Draw:
            ++t.draws;
            break;
        case Outcome::Illegal:
            ++t.illegal;
            break;
        case Outcome::Crash:
            ++t.crashes;
            break;
        case Outcome::Timeout:
            ++t.timeouts;
            break;
        }
    }
    for (const MoveTiming& m : timings) {
        if (rule >= 0 && m.rule != rule) continue;
        t.overruns.push_back(overrunOf(m));
        t.elapsedSum += m.elapsedMs;
        if (m.timeLeftMs == 0) ++t.zeroClockMoves;
    }
    return t;
}

void printRow(const char* scope, const Tally& t) {
    std::printf("%-8s %6d %7zu %6d %7d %6d %8d %8d %9d", scope, t.games, t.overruns.size(),
                t.firstWins, t.secondWins, t.draws, t.illegal, t.crashes, t.timeouts);
    if (t.overruns.empty())
        std::printf(" %11s %9s %9s\n", "-", "-", "-");
    else
        std::printf(
            " %11.1f %9.1f %9.1f\n", *std::max_element(t.overruns.begin(), t.overruns.end()),
            percentile99(t.overruns), t.elapsedSum / static_cast<double>(t.overruns.size()));
}

// Prints one line on the replies of a kind: how many, their median, 99th
// percentile and worst.
void printSetupTimes(const char* kind, const std::vector<SetupTiming>& setups, bool restart,
                     bool freshProcess) {
    std::vector<double> times;
    for (const SetupTiming& s : setups) {
        if (s.restart == restart && s.freshProcess == freshProcess) times.push_back(s.elapsedMs);
    }
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    std::printf("%s: %zu, median %.2f ms, p99 %.2f ms, worst %.2f ms\n", kind, times.size(),
                times[(times.size() - 1) / 2], percentile99(times), times.back());
}

// Returns the engine's own INFO lines for the header, " (INFO a 1, INFO b 2)", or "".
std::string infoText(const std::vector<std::string>& info) {
    std::string text;
    for (const std::string& line : info)
        text += (text.empty() ? " (INFO " : ", INFO ") + line;
    return text.empty() ? text : text + ")";
}

// Prints the depths of the searched answers: each process's first one apart
// from the later ones, which show what the first one should have reached.
void printDepths(const std::vector<MoveTiming>& timings) {
    for (bool first : {true, false}) {
        std::vector<int> depths;
        int shallow = 0;
        for (const MoveTiming& m : timings) {
            if (m.depth < 0 || m.firstSearch != first) continue;
            depths.push_back(m.depth);
            if (m.depth <= 2) ++shallow;
        }
        if (depths.empty()) continue;
        std::sort(depths.begin(), depths.end());
        std::printf("depth of %s: %zu, median %d, lowest %d, %d of them at depth 1-2\n",
                    first ? "a process's first searched answer" : "later searched answers",
                    depths.size(), depths[(depths.size() - 1) / 2], depths.front(), shallow);
    }
}

std::string rangeText(IntRange r) {
    return r.low == r.high ? std::to_string(r.low)
                           : std::to_string(r.low) + "-" + std::to_string(r.high);
}

std::string listText(const std::vector<int>& list) {
    std::string text;
    for (int v : list)
        text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

const char* choiceName(Swap2Choice choice) {
    switch (choice) {
    case Swap2Choice::Swap:
        return "swap";
    case Swap2Choice::OneStone:
        return "one stone";
    case Swap2Choice::TwoStones:
        return "two stones";
    default:
        return "none";
    }
}

// Returns the swap2 decisions of a game, "two stones, then swap".
std::string swap2Text(const GameSummary& game) {
    std::string text = choiceName(game.atThree);
    if (game.atFive != Swap2Choice::None) text += std::string(", then ") + choiceName(game.atFive);
    return text;
}

// Prints how often each swap2 decision was taken and the score of the
// engine that proposed the opening (wins and half the draws, over the games
// that ended in a five or a full board).
void printSwap2(const std::vector<GameSummary>& games, const std::vector<int>& proposers) {
    int atThree[4] = {0, 0, 0, 0};
    int atFive[4] = {0, 0, 0, 0};
    int wins = 0, losses = 0, draws = 0;
    for (size_t k = 0; k < games.size(); ++k) {
        const GameSummary& g = games[k];
        if (g.atThree == Swap2Choice::None) continue;
        ++atThree[static_cast<int>(g.atThree)];
        ++atFive[static_cast<int>(g.atFive)];
        if (g.outcome == Outcome::Draw && !g.capped) ++draws;
        if (g.outcome == Outcome::FirstWins || g.outcome == Outcome::SecondWins)
            ++(g.winner == proposers[k] ? wins : losses);
    }
    std::printf("swap2 after three stones: swap %d, one stone %d, two stones %d; after five: "
                "swap %d, one stone %d\n",
                atThree[1], atThree[2], atThree[3], atFive[1], atFive[2]);
    const int played = wins + losses + draws;
    if (played > 0)
        std::printf("score of the proposer: %.1f %% (%d wins, %d losses, %d draws)\n",
                    100.0 * (wins + 0.5 * draws) / played, wins, losses, draws);
}

// Writes the game as SGF; a fault or the move cap leaves the result open ("?").
void writeGameRecord(const SoakOptions& options, const GamePlan& plan, const GameSummary& game) {
    SgfGame record;
    record.size = plan.size;
    record.rule = plan.rule == 4 ? 2 : plan.rule; // rule 4 is Renju too
    record.moves = game.moves;
    record.result = game.outcome == Outcome::FirstWins              ? sgfResult(1)
                    : game.outcome == Outcome::SecondWins           ? sgfResult(2)
                    : game.outcome == Outcome::Draw && !game.capped ? sgfResult(0)
                                                                    : "?";
    record.blackName = std::string("engine ") + engineName(game.blackEngine);
    record.whiteName = std::string("engine ") + engineName(1 - game.blackEngine);
    record.comment = "soak game " + std::to_string(plan.number) + ", " +
                     std::to_string(plan.opening.size()) + " opening stones, turn " +
                     std::to_string(plan.turnMs) + " ms";
    if (game.atThree != Swap2Choice::None)
        record.comment += std::string(", swap2 opening proposed by engine ") +
                          engineName(plan.firstEngine) + ": " + swap2Text(game);
    std::string error;
    if (!writeSgfRecord(options.sgfPath, plan.number, record, error))
        std::printf("%s\n", error.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // 1. Options; a bad command line or a missing engine is a usage error.
    SoakOptions options;
    bool help = false;
    std::string error;
    if (!parseOptions(argc, argv, options, help, error)) {
        std::fprintf(stderr, "quorvanta-soak: %s\n%s", error.c_str(), usageText().c_str());
        return 2;
    }
    if (help) {
        std::printf("%s", usageText().c_str());
        return 0;
    }
    if (options.engine2.empty()) options.engine2 = options.engine;
    for (const std::string& path : {options.engine, options.engine2}) {
        if (access(path.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "quorvanta-soak: cannot execute %s\n", path.c_str());
            return 2;
        }
    }
    if (options.firstGame > 1) std::printf("starting at game %d\n", options.firstGame);
    std::printf("soak: %d games, %s lines, rules %s, turn %s ms, match %s ms, opening %s stones, "
                "seed %llu\n"
                "engine A: %s%s\nengine B: %s%s\n",
                options.games, listText(options.sizes).c_str(), listText(options.rules).c_str(),
                rangeText(options.turnMs).c_str(), rangeText(options.matchMs).c_str(),
                rangeText(options.openings).c_str(), static_cast<unsigned long long>(options.seed),
                options.engine.c_str(), infoText(options.engineInfo[0]).c_str(),
                options.engine2.c_str(), infoText(options.engineInfo[1]).c_str());
    std::fflush(stdout);

    // 2. The games, one at a time: timing is the point, so nothing runs beside them.
    EngineLink engines[2];
    EngineState states[2];
    engines[0].path = options.engine;
    engines[1].path = options.engine2;
    std::vector<GameSummary> games;
    std::vector<int> proposers; // the first player of each game, who proposes in swap2
    std::vector<MoveTiming> timings;
    SetupRecord record;
    int endFaults = 0;
    for (int g = options.firstGame - 1; g < options.firstGame - 1 + options.games; ++g) {
        SoakRandom random = gameRandom(options.seed, g);
        GamePlan plan;
        plan.number = g + 1;
        plan.size = options.sizes[static_cast<size_t>(g) % options.sizes.size()];
        plan.rule = options.rules[static_cast<size_t>(g) % options.rules.size()];
        plan.turnMs = randomBetween(random, options.turnMs.low, options.turnMs.high);
        plan.matchMs = randomBetween(random, options.matchMs.low, options.matchMs.high);
        const int openingStones =
            randomBetween(random, options.openings.low, options.openings.high);
        plan.opening = drawOpening(random, plan.size, plan.rule, openingStones);
        // Swap2 games open with the engines' own stones.
        if (options.swap2) plan.opening.clear();
        plan.firstEngine = g % 2;
        proposers.push_back(plan.firstEngine);
        games.push_back(playGame(engines, states, plan, options, timings, record));
        if (!options.sgfPath.empty()) writeGameRecord(options, plan, games.back());
        // Ending the processes now and then puts the first START and the first
        // move of a new process under the same watch as the rest.
        if (options.restartEvery > 0 && (g + 1) % options.restartEvery == 0) {
            for (int e = 0; e < 2; ++e) {
                resumeEngine(engines[e]);
                if (engineRunning(engines[e]) && !stopEngine(engines[e], 10000)) {
                    ++endFaults;
                    std::printf("engine %s did not end cleanly on END: %s\n", engineName(e),
                                engines[e].exitText.c_str());
                }
            }
        }
    }

    if (!options.timingFile.empty()) {
        FILE* file = std::fopen(options.timingFile.c_str(), "w");
        if (file == nullptr) {
            std::printf("cannot write %s\n", options.timingFile.c_str());
        } else {
            std::fprintf(file,
                         "game,stone,rule,time_left_ms,budget_ms,elapsed_ms,overrun_ms,legal\n");
            for (const MoveTiming& m : timings)
                std::fprintf(file, "%d,%d,%d,%d,%d,%.3f,%.3f,%d\n", m.game, m.moveNumber, m.rule,
                             m.timeLeftMs, m.budgetMs, m.elapsedMs, overrunOf(m), m.legal ? 1 : 0);
            std::fclose(file);
        }
    }

    // 3. END for both engines: an engine that does not then exit with status 0 counts as a crash.
    for (int e = 0; e < 2; ++e) {
        if (!engineRunning(engines[e])) continue;
        notePeakMemory(engines[e], e, record);
        resumeEngine(engines[e]);
        if (!stopEngine(engines[e], 10000)) {
            ++endFaults;
            std::printf("engine %s did not end cleanly on END: %s\n", engineName(e),
                        engines[e].exitText.c_str());
        }
    }

    // 4. The results table: all games, then one row per rule played.
    Tally all = tallyFor(-1, games, timings);
    all.crashes += endFaults;
    std::printf("\n%-8s %6s %7s %6s %7s %6s %8s %8s %9s %11s %9s %9s\n", "scope", "games", "moves",
                "first", "second", "draws", "illegal", "crashes", "timeouts", "worst_over",
                "p99_over", "mean_ms");
    printRow("all", all);
    for (int rule = 0; rule <= 4; ++rule) {
        Tally t = tallyFor(rule, games, timings);
        if (t.games == 0) continue;
        std::string scope = "rule " + std::to_string(rule);
        printRow(scope.c_str(), t);
    }
    int capped = 0;
    int engineWins[2] = {0, 0};
    for (const GameSummary& g : games) {
        capped += g.capped ? 1 : 0;
        if (g.winner >= 0) ++engineWins[g.winner];
    }
    const bool sameEngines =
        options.engine2 == options.engine && options.engineInfo[0] == options.engineInfo[1];
    if (!sameEngines) {
        std::printf("wins by engine: A %d, B %d\n", engineWins[0], engineWins[1]);
        // A's score over the games that ended in a five or a full board, with
        // the 95 % margin of its mean (1.96 standard errors of the per-game scores).
        int wins = 0, losses = 0, draws = 0;
        for (const GameSummary& g : games) {
            if (g.outcome == Outcome::Draw) ++draws;
            if (g.outcome == Outcome::FirstWins || g.outcome == Outcome::SecondWins)
                ++(g.winner == 0 ? wins : losses);
        }
        const int played = wins + losses + draws;
        if (played > 0) {
            const double mean = (wins + 0.5 * draws) / played;
            const double variance = (wins * (1 - mean) * (1 - mean) +
                                     draws * (0.5 - mean) * (0.5 - mean) + losses * mean * mean) /
                                    played;
            const double margin = 1.96 * std::sqrt(variance / played);
            std::printf("score of A: %.1f %% +- %.1f %% (%d wins, %d losses, %d draws)\n",
                        100 * mean, 100 * margin, wins, losses, draws);
        }
        for (int e = 0; e < 2; ++e)
            if (record.enginePeakKiB[e] >= 0)
                std::printf("engine %s: peak memory (VmHWM) %.1f MiB, processor time %.1f s\n",
                            engineName(e), static_cast<double>(record.enginePeakKiB[e]) / 1024.0,
                            record.engineCpuSeconds[e]);
    }
    std::printf("overrun = elapsed - max(budget, 0), budget = min(time_left / 7, timeout_turn) - "
                "100, in ms\n");
    if (capped > 0) std::printf("draws declared at --max-moves: %d\n", capped);
    if (options.swap2) printSwap2(games, proposers);
    if (!timings.empty()) {
        const MoveTiming& worstMove = *std::max_element(
            timings.begin(), timings.end(),
            [](const MoveTiming& a, const MoveTiming& b) { return overrunOf(a) < overrunOf(b); });
        std::printf(
            "worst overrun: game %d, stone %d, budget %d ms, time_left %d ms, elapsed %.1f ms\n",
            worstMove.game, worstMove.moveNumber, worstMove.budgetMs, worstMove.timeLeftMs,
            worstMove.elapsedMs);
    }
    // A new process's first START also waits for the process to start up.
    printSetupTimes("START replies", record.setups, false, false);
    printSetupTimes("RESTART replies", record.setups, true, false);
    printSetupTimes("first START of a process", record.setups, false, true);
    printDepths(timings);
    if (record.peakKiB >= 0)
        std::printf("peak engine memory (VmHWM): %.1f MiB\n",
                    static_cast<double>(record.peakKiB) / 1024.0);
    if (all.zeroClockMoves > 0)
        std::printf("answers given with time_left 0: %d\n", all.zeroClockMoves);

    // 5. The verdict decides the exit status.
    std::string reasons;
    if (all.illegal > 0) reasons += ", " + std::to_string(all.illegal) + " illegal";
    if (all.crashes > 0) reasons += ", " + std::to_string(all.crashes) + " crashed";
    if (all.timeouts > 0) reasons += ", " + std::to_string(all.timeouts) + " timed out";
    const double worst =
        all.overruns.empty() ? 0 : *std::max_element(all.overruns.begin(), all.overruns.end());
    if (worst > options.maxOverrunMs) {
        char text[96];
        std::snprintf(text, sizeof text, ", worst overrun %.1f ms above %.1f ms", worst,
                      options.maxOverrunMs);
        reasons += text;
    }
    std::printf("verdict: %s%s\n",
                reasons.empty() ? "PASS" : "FAIL: ", reasons.empty() ? "" : reasons.c_str() + 2);
    return reasons.empty() ? 0 : 1;
}
