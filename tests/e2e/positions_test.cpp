// The bench's positions mode: its recorded output for a sample file, its
// refusals, and the claim it rests on, that each position is searched as the
// engine itself searches it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EngineProcess.h"

#ifndef QUORVANTA_BENCH_BINARY
// Without a definition from the build, the bare name holds no slash, so the shell that popen
// starts looks it up in PATH.
#define QUORVANTA_BENCH_BINARY "quorvanta-bench"
#endif
#ifndef QUORVANTA_SOURCE_DIR
// With this default the sample paths are relative, and the tests find them only when run from the
// top of the source tree.
#define QUORVANTA_SOURCE_DIR "."
#endif

namespace {

constexpr int ReplyTimeoutMs = 20000;
// Serves twice: as the depth given to the tool and as the count of iteration lines below which a
// search is taken to have ended early. The recorded output has to be made at the same depth.
constexpr int SampleDepth = 4;
const std::string SampleFile = std::string(QUORVANTA_SOURCE_DIR) + "/tests/positions/sample.txt";
const std::string SampleOutput = std::string(QUORVANTA_SOURCE_DIR) + "/tests/positions/sample.out";

// A file that cannot be opened gives an empty string rather than an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ToolRun {
    // Stays -1 when the tool could not be started or its shell did not exit normally.
    int exitStatus = -1;
    std::string out; // standard output
    std::string err; // standard error
};

// popen hands back standard output alone, so standard error goes to a temporary file that is read
// once the command has ended. The paths stand in single quotes in the command and so must not
// contain one themselves.
ToolRun runPositions(const std::string& file, int depth) {
    ToolRun run;
    char errName[] = "/tmp/quorvanta-positions-err.XXXXXX";
    // mkstemp writes the final name into errName, which is why that is a writable array. Only the
    // name is wanted; the shell opens the file again for the redirection.
    const int errFd = mkstemp(errName);
    if (errFd < 0) return run;
    ::close(errFd);
    const std::string command = std::string("'") + QUORVANTA_BENCH_BINARY + "' --positions '" +
                                file + "' --depth " + std::to_string(depth) + " 2>'" + errName +
                                "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe != nullptr) {
        char chunk[4096];
        size_t n = 0;
        // Reads to the end of the output before pclose, since closing the pipe early could kill
        // the tool in the middle of a write.
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            run.out.append(chunk, n);
        const int status = pclose(pipe);
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.err = readFile(errName);
    std::remove(errName);
    return run;
}

// A final line feed adds no empty line, and empty text gives no lines at all, so the size of the
// result can be used as a count of messages.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// One position of the file, as the engine is to be given it.
struct FilePosition {
    int line = 0;
    std::string game;
    int size = 0, rule = 0, staticValue = 0;
    std::vector<std::string> stones; // "x,y,who"
};

// Does no checking of its own: it is meant for the well-formed sample file, and a size that is no
// number makes stoi throw. A line "game:a 15 0 1 7,7,2" gives game "a", size 15, rule 0, static 1
// and one stone.
std::vector<FilePosition> readPositions(const std::string& path) {
    std::vector<FilePosition> positions;
    const std::vector<std::string> lines = splitLines(readFile(path));
    for (size_t k = 0; k < lines.size(); ++k) {
        // Without a '#', find returns npos and substr keeps the whole line. Blank and comment
        // lines are skipped below but still counted by k, so that p.line agrees with the number
        // the tool prints.
        std::istringstream words(lines[k].substr(0, lines[k].find('#')));
        std::string word;
        if (!(words >> word)) continue;
        FilePosition p;
        p.line = static_cast<int>(k) + 1;
        if (word.compare(0, 5, "game:") == 0) {
            p.game = word.substr(5);
            words >> word;
        }
        p.size = std::stoi(word);
        words >> p.rule >> p.staticValue;
        while (words >> word)
            p.stones.push_back(word);
        positions.push_back(p);
    }
    return positions;
}

// The tool's report of each position, by the line number it starts with.
std::map<int, std::vector<std::string>> reportsByLine(const std::string& out) {
    std::map<int, std::vector<std::string>> reports;
    // Output ahead of the first "line N" header would collect under 0, a number no position has,
    // and so upset the callers' comparisons. A header with nothing after it makes no entry.
    int current = 0;
    for (const std::string& line : splitLines(out)) {
        int number = 0;
        if (std::sscanf(line.c_str(), "line %d", &number) == 1) {
            current = number;
            continue;
        }
        reports[current].push_back(line);
    }
    return reports;
}

// The engine's messages and answer for one position, in the tool's words:
// iteration lines without their time, the summary's nodes and depth, the move.
std::vector<std::string> engineReport(EngineProcess& engine, const FilePosition& p) {
    // The settings go ahead of the board because DONE at its end starts the search.
    engine.send("INFO rule " + std::to_string(p.rule));
    engine.send("INFO static " + std::to_string(p.staticValue));
    engine.send("BOARD");
    for (const std::string& stone : p.stones)
        engine.send(stone);
    engine.send("DONE");
    std::vector<std::string> report;
    // Reads until the first line that is not a MESSAGE, which is taken as the answer. Messages of
    // any other form than those matched here are dropped.
    for (;;) {
        const std::string line = engine.readLine(ReplyTimeoutMs);
        int depth = 0, score = 0, row = 0, column = 0, ms = 0;
        long long nodes = 0, time = 0, speed = 0;
        int ply = 0, evaluation = 0;
        // The time is parsed to match the whole line but left out, as it differs from run to run:
        // "MESSAGE 3;12;(7,8);45" becomes "3;12;(7,8)".
        if (std::sscanf(line.c_str(), "MESSAGE %d;%d;(%d,%d);%d", &depth, &score, &row, &column,
                        &ms) == 5) {
            report.push_back(std::to_string(depth) + ";" + std::to_string(score) + ";(" +
                             std::to_string(row) + "," + std::to_string(column) + ")");
        } else if (std::sscanf(line.c_str(),
                               "MESSAGE Nodes=%lld, Time=%lldms, speed=%lld, depth=%d-%d, "
                               "Evaluation=%d",
                               &nodes, &time, &speed, &depth, &ply, &evaluation) == 6) {
            report.push_back("nodes " + std::to_string(nodes) + " depth " + std::to_string(depth) +
                             "-" + std::to_string(ply));
        } else if (line == "MESSAGE Here it is!") {
            report.push_back("forced win by fours");
        } else if (line.compare(0, 8, "MESSAGE ") != 0) {
            report.push_back("move " + line);
            return report;
        }
    }
}

bool isIteration(const std::string& line) {
    // Of the report lines built above, only the iterations contain a semicolon; the nodes, forced
    // win and move lines have none.
    return line.find(';') != std::string::npos;
}

} // namespace

TEST(PositionsMode, SampleFileGivesTheRecordedOutput) {
    const ToolRun first = runPositions(SampleFile, SampleDepth);
    EXPECT_EQ(0, first.exitStatus) << first.err;
    EXPECT_EQ("", first.err);
    EXPECT_EQ(readFile(SampleOutput), first.out);
    EXPECT_EQ(first.out, runPositions(SampleFile, SampleDepth).out) << "the same on every run";
}

// The engine cannot be held to a depth, but it writes every finished
// iteration, and the iterations it finishes before its clock's soft stop are
// the ones a search to that depth makes: the tool's lines must be the first
// of the engine's. A search that ends before the depth limit with a decided
// score ends the same way in the engine, nodes and move included, given a
// clock that cannot stop it first; only then does the next position of a game
// find the same table in both.
TEST(PositionsMode, EngineSearchesEachPositionTheSameWay) {
    const std::vector<FilePosition> positions = readPositions(SampleFile);
    const std::map<int, std::vector<std::string>> reports =
        reportsByLine(runPositions(SampleFile, SampleDepth).out);
    ASSERT_EQ(positions.size(), reports.size());

    std::unique_ptr<EngineProcess> engine;
    std::string game;
    bool sameTable = false; // whether the game's earlier searches ended alike
    // Counts the lines really compared, so that the test cannot pass by skipping nearly
    // everything.
    int comparedLines = 0;
    for (const FilePosition& p : positions) {
        SCOPED_TRACE("line " + std::to_string(p.line));
        // Positions of one game share an engine process, and with it the table left by earlier
        // searches. A position without a game gets a new process each time, even after another one
        // without a game.
        const bool continues = !p.game.empty() && p.game == game;
        game = p.game;
        if (!continues) {
            if (engine) {
                engine->send("END");
                EXPECT_EQ(0, engine->waitExit(10000));
            }
            engine.reset(new EngineProcess());
            ASSERT_TRUE(engine->running());
            EXPECT_EQ("MESSAGE Quorvanta 4.1 is ready.", engine->readLine(ReplyTimeoutMs));
            // Far above both turn limits used below, so that the turn limit is the one that
            // governs.
            engine->send("INFO timeout_match 100000000");
            engine->send("START " + std::to_string(p.size));
            ASSERT_EQ("OK", engine->readLine(ReplyTimeoutMs));
            sameTable = true;
        }
        const std::vector<std::string>& toolLines = reports.at(p.line);
        std::vector<std::string> toolIterations, engineIterations;
        for (const std::string& line : toolLines)
            if (isIteration(line)) toolIterations.push_back(line);
        // With a depth of 4, one to three iteration lines mean the search ended by itself. No
        // iteration lines at all is a separate case, also compared in full below but on the
        // shorter clock.
        const bool endedEarly =
            !toolIterations.empty() && static_cast<int>(toolIterations.size()) < SampleDepth;
        engine->send(std::string("INFO timeout_turn ") + (endedEarly ? "600000" : "3000"));
        const std::vector<std::string> engineLines = engineReport(*engine, p);
        // Once the tables differ, nothing more of this game can be compared, though its positions
        // are still sent to the engine.
        if (!sameTable) continue;
        for (const std::string& line : engineLines)
            if (isIteration(line)) engineIterations.push_back(line);
        // Here both searches ended by themselves, so the whole report must agree, and sameTable
        // stays true for the game's next position.
        if (toolIterations.empty() || endedEarly) {
            EXPECT_EQ(toolLines, engineLines);
            comparedLines += static_cast<int>(toolLines.size());
            continue;
        }
        // The engine's last iteration may have run into the soft stop.
        ASSERT_GE(engineIterations.size(), 2u) << "the engine finished too few iterations";
        // Leaves out the engine's last iteration: with 4 lines from the tool and 3 from the
        // engine, 2 are compared; with 7 from the engine, all 4 are.
        const size_t common = std::min(toolIterations.size(), engineIterations.size() - 1);
        for (size_t k = 0; k < common; ++k)
            EXPECT_EQ(toolIterations[k], engineIterations[k]) << "iteration " << k + 1;
        comparedLines += static_cast<int>(common);
        // The engine searched to a depth of its own, so its table no longer matches the tool's.
        sameTable = false;
    }
    // The loop ends an engine only when the next one replaces it, so the last is still running
    // here.
    if (engine) {
        engine->send("END");
        EXPECT_EQ(0, engine->waitExit(10000));
    }
    EXPECT_GE(comparedLines, 15);
}

TEST(PositionsMode, MalformedLinesAreReportedWithTheirNumberAndSkipped) {
    struct Case {
        const char* line;
        // Part of the message expected for the line, or nullptr for a line that must be searched.
        const char* reason;
    };
    // The order matters: the game cases at the end depend on the lines before them, as "game a
    // resumed" needs game a to have been started and then ended.
    const Case cases[] = {
        {"15 0", "expected size, rule and static"},
        {"4 0 1", "size must be 5 to 20"},
        {"15 3 1", "rule must be 0, 1 or 2"},
        {"15 0 x", "static must be an integer"},
        {"15 0 1 7,7", "is not x,y,who"},
        {"15 0 1 7,15,2", "is off the board"},
        {"15 0 1 7,7,3", "who must be 1 or 2"},
        {"15 0 1 7,7,2 7,7,1 8,8,2", "names a point twice"},
        {"15 0 1 7,7,1", "one fewer"},
        {"game:a 15 0 1 7,7,2", nullptr}, // good: starts game a
        {"15 0 1 7,7,2", nullptr},        // good: ends it
        {"game:a 15 0 1 7,7,2", "game a resumed"},
        {"game:b 15 0 1 7,7,2", nullptr},
        {"game:b 20 0 1 7,7,2", "board size differs"},
    };
    char name[] = "/tmp/quorvanta-positions.XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        // The enclosing block closes the file, and so flushes it, before the tool reads it.
        std::ofstream file(name);
        file << "# a comment line, then a blank one\n\n";
        for (const Case& c : cases)
            file << c.line << "\n";
    }
    const ToolRun run = runPositions(name, 2);
    std::remove(name);
    // A single refused line is enough for status 1, although the good lines are searched all the
    // same.
    EXPECT_EQ(1, run.exitStatus);
    const std::vector<std::string> errors = splitLines(run.err);
    size_t nextError = 0;
    std::string searched;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const int line = static_cast<int>(k) + 3;
        SCOPED_TRACE(cases[k].line);
        if (cases[k].reason == nullptr) {
            searched += std::to_string(line) + " ";
            continue;
        }
        ASSERT_LT(nextError, errors.size());
        const std::string& error = errors[nextError++];
        EXPECT_NE(std::string::npos,
                  error.find(std::string(name) + ":" + std::to_string(line) + ": "))
            << error;
        EXPECT_NE(std::string::npos, error.find(cases[k].reason)) << error;
    }
    // Each refused line gives exactly one message, so none may be left over.
    EXPECT_EQ(errors.size(), nextError);
    std::string reported;
    // The map runs through its keys in ascending order, which is the file order in which searched
    // was built.
    for (const auto& entry : reportsByLine(run.out))
        reported += std::to_string(entry.first) + " ";
    EXPECT_EQ(searched, reported) << "the good lines are still searched";
}
