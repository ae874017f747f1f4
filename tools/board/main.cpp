// quorvanta-board: a board in the browser. A small web server on 127.0.0.1
// serves one page and a JSON API and plays the engine binary over the
// protocol, as a game manager does. Finished games are kept as SGF records.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include "BoardGame.h"
#include "BoardPage.h"
#include "Sgf.h"

namespace {

// Turns the command line into a running web server on the loopback address and maps each HTTP
// route to a call on the one shared Game or on a folder of SGF files. main reads the options,
// checks the engine binary, blocks the stop signals, registers the routes, binds the port and then
// blocks in the listen loop until a signal ends it. Handlers check their parameters first and
// answer 400 themselves, so the game functions see only numbers within the API's ranges. Saved
// records and posted SGF text take another path: they are parsed and replayed on a board of their
// own, without touching Game.
struct BoardOptions {
    int port = 8015;
    std::string engine; // empty: quorvanta beside this program
    std::string records = "records";
    int threads = 1;
};

// The defaults and the thread range are written out here a second time; a change in BoardOptions
// or parseOptions has to be repeated in this text.
const char* const Usage =
    "usage: quorvanta-board [--port N] [--engine PATH] [--records DIR] [--threads N]\n"
    "  --port N       port on 127.0.0.1 (8015; 0 picks a free one)\n"
    "  --engine PATH  engine binary (quorvanta beside this program)\n"
    "  --records DIR  folder of saved games (records)\n"
    "  --threads N    the engine's search threads, 1 to 64 (1)\n";

// Returns whether text is a whole decimal number from low to high.
bool parseNumber(const std::string& text, long low, long high, long& value) {
    // Nine characters at most keep strtol from overflowing even where long has 32 bits: 999999999
    // is below 2147483647. A minus sign counts as one of the nine.
    if (text.empty() || text.size() > 9) return false;
    size_t start = text[0] == '-' ? 1 : 0;
    // A lone "-" has no digits and is refused here, since the loop below would find nothing to
    // object to.
    if (start == text.size()) return false;
    for (size_t k = start; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    // The digits were checked above, so strtol needs no end pointer. value is written even when
    // the range test then fails, so callers use it only after a true result.
    value = std::strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

// Returns false both for a bad command line and for --help; an empty error tells main that help
// was asked for, which prints the usage and exits with 0 instead of 2. A repeated option overrides
// the earlier one.
bool parseOptions(int argc, char** argv, BoardOptions& options, std::string& error) {
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--help" || arg == "-h") {
            error.clear();
            return false;
        }
        if (k + 1 >= argc) {
            error = "missing value after " + arg;
            return false;
        }
        // Every option but help takes a value, so the loop steps over two arguments here. In
        // "--port --help" the second word is therefore the value of --port, not a call for help.
        const std::string value = argv[++k];
        long number = 0;
        if (arg == "--port" && parseNumber(value, 0, 65535, number)) {
            options.port = static_cast<int>(number);
        } else if (arg == "--engine") {
            options.engine = value;
        } else if (arg == "--records") {
            options.records = value;
        } else if (arg == "--threads" && parseNumber(value, 1, 64, number)) {
            options.threads = static_cast<int>(number);
        } else {
            // A known option with a bad number also ends up here, because the range test is part
            // of its condition: "--port 70000" matches no branch and is reported as "bad option
            // --port 70000".
            error = "bad option " + arg + " " + value;
            return false;
        }
    }
    return true;
}

// Builds a path in the folder of the running binary, so the engine is found whatever the current
// directory is: /opt/board/quorvanta-board gives /opt/board/quorvanta. Without /proc it falls back
// to the current directory.
std::string besideThisProgram(const char* name) {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string("./") + name;
    std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/') + 1) + name;
}

void sendJson(httplib::Response& res, const std::string& json) {
    res.set_content(json, "application/json");
}

// The message may quote request text or a path, so it goes through jsonString, which adds the
// quotes; only the frame around it is written by hand.
void sendError(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content("{\"error\":" + jsonString(message) + "}", "application/json");
}

// Reads a required integer parameter; on failure answers 400 and returns false.
bool intParam(const httplib::Request& req, httplib::Response& res, const char* name, long low,
              long high, long& value) {
    if (!req.has_param(name)) {
        sendError(res, 400, std::string("Missing parameter ") + name + ".");
        return false;
    }
    // Calls are chained with ||, which stops at the first failure, so the response holds the
    // message for that one parameter and the handler only has to return.
    if (!parseNumber(req.get_param_value(name), low, high, value)) {
        sendError(res, 400,
                  std::string("Parameter ") + name + " must be a whole number from " +
                      std::to_string(low) + " to " + std::to_string(high) + ".");
        return false;
    }
    return true;
}

// Record names are made by the board itself; a request may only name one of
// them, never a path.
bool validRecordName(const std::string& name) {
    // The shortest name is one character and ".sgf". This test must come first, because size() - 4
    // below would wrap around for a shorter name.
    if (name.size() < 5 || name.size() > 80) return false;
    if (name.compare(name.size() - 4, 4, ".sgf") != 0) return false;
    // The cast matters: isalnum is undefined for a negative char, which any byte above 127 is
    // where char is signed.
    if (!std::isalnum(static_cast<unsigned char>(name[0]))) return false;
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_' && ch != '.')
            return false;
    // Single dots pass the loop above, so two in a row are refused separately: "a.b.sgf" is a
    // valid name, "a..sgf" is not.
    return name.find("..") == std::string::npos;
}

// Shapes a parsed record for the page, with points as [x,y] pairs. fiveAt is the zero-based index
// of the move that made the five, or -1 when there is none: if Black completes it with the fifth
// black stone, fiveAt is 8.
std::string recordJson(const SgfGame& game) {
    // The five is found by replaying the record with the referee.
    JudgeBoard board;
    clearBoard(board, game.size, game.rule);
    std::vector<Point> five;
    int fiveAt = -1;
    for (size_t k = 0; k < game.moves.size(); ++k) {
        placeStone(board, game.moves[k].x, game.moves[k].y, k % 2 == 0 ? 1 : 2);
        // The stone must be on the board before makesWin judges it. Only the first win counts;
        // later moves of the record are still placed and listed.
        if (fiveAt < 0 && makesWin(board, game.moves[k].x, game.moves[k].y)) {
            five = fiveThrough(board, game.moves[k].x, game.moves[k].y);
            fiveAt = static_cast<int>(k);
        }
    }
    std::string text =
        "{\"size\":" + std::to_string(game.size) + ",\"rule\":" + std::to_string(game.rule) +
        ",\"result\":" + jsonString(game.result) + ",\"black\":" + jsonString(game.blackName) +
        ",\"white\":" + jsonString(game.whiteName) + ",\"date\":" + jsonString(game.date) +
        ",\"comment\":" + jsonString(game.comment) + ",\"moves\":[";
    for (size_t k = 0; k < game.moves.size(); ++k)
        text += (k ? ",[" : "[") + std::to_string(game.moves[k].x) + "," +
                std::to_string(game.moves[k].y) + "]";
    text += "],\"fiveAt\":" + std::to_string(fiveAt) + ",\"five\":[";
    for (size_t k = 0; k < five.size(); ++k)
        text +=
            (k ? ",[" : "[") + std::to_string(five[k].x) + "," + std::to_string(five[k].y) + "]";
    return text + "]}";
}

std::vector<std::string> recordNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that does not exist yet, as before the first save, gives an empty list rather than
    // an error.
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        // The name test also drops "." and "..". lstat does not follow symbolic links, so a link
        // is not a regular file here and stays out of the list.
        if (validRecordName(name) && lstat((folder + "/" + name).c_str(), &info) == 0 &&
            S_ISREG(info.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    // Sorting ascending through reverse iterators leaves the vector in descending order.
    std::sort(names.rbegin(), names.rend()); // newest first: names carry the date
    return names;
}

// Writes the SGF text under a new name in the folder; returns the name or "".
std::string saveRecord(const std::string& folder, const std::string& text, std::string& error) {
    // The result is not checked: the folder usually exists already, and any real problem shows
    // when the file is opened below. Only the last part of the path is created, not missing
    // parents.
    mkdir(folder.c_str(), 0755);
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills a local struct; handlers run on several threads, and localtime would share
    // one buffer among them.
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "game-%Y%m%d-%H%M%S", &local);
    // Games saved within the same second get a suffix: the first try has none, the next are "-2",
    // "-3" and so on up to "-99". The names keep to the form validRecordName accepts, or
    // recordNames would not list them.
    for (int k = 1; k < 100; ++k) {
        const std::string name =
            std::string(stamp) + (k == 1 ? "" : "-" + std::to_string(k)) + ".sgf";
        const std::string path = folder + "/" + name;
        // O_EXCL makes the test for an existing file and the creation one step, so two saves at
        // once cannot take the same name and no earlier record is overwritten.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        const bool written =
            write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        if (written) return name;
        // A short write counts as a failure, and the partial file is removed so that the list
        // never offers a cut-off record.
        unlink(path.c_str());
        break;
    }
    error = "The game could not be written to the folder " + folder + ".";
    return "";
}

bool readFile(const std::string& path, std::string& text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    size_t n;
    text.clear();
    // Stops once 1 MiB is held, that is after 256 full chunks, which bounds the memory one record
    // can take.
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < (1u << 20))
        text.append(chunk, n);
    std::fclose(file);
    return true;
}

// The record handlers keep a reference to options, so it must outlive the server; main holds both
// on its stack until it returns.
void routes(httplib::Server& server, const BoardOptions& options) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(BoardPage, "text/html; charset=utf-8");
    });
    server.Get("/api/state", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(BoardLock);
        sendJson(res, gameJson());
    });
    server.Get("/api/thinking", [](const httplib::Request&, httplib::Response& res) {
        std::string text = "{\"thinking\":[";
        // This list has its own lock, so the page can poll it without waiting for BoardLock.
        std::lock_guard<std::mutex> lock(ThinkingLock);
        // The first 8 characters are the "MESSAGE " prefix; a line with nothing after it becomes
        // an empty string, as in gameJson.
        for (size_t k = 0; k < LiveThinking.size(); ++k)
            text += (k ? "," : "") +
                    jsonString(LiveThinking[k].size() > 8 ? LiveThinking[k].substr(8) : "");
        sendJson(res, text + "]}");
    });
    server.Post("/api/new", [](const httplib::Request& req, httplib::Response& res) {
        long size, rule, turnMs;
        if (!intParam(req, res, "size", 5, 20, size) || !intParam(req, res, "rule", 0, 2, rule) ||
            !intParam(req, res, "turnMs", 100, 60000, turnMs))
            return;
        // A missing parameter reads as an empty string, so it gets the same 400 as a wrong word.
        const std::string first = req.get_param_value("first");
        if (first != "you" && first != "engine") {
            sendError(res, 400, "Parameter first must be \"you\" or \"engine\".");
            return;
        }
        std::lock_guard<std::mutex> lock(BoardLock);
        newGame(GameSetup{static_cast<int>(size), static_cast<int>(rule), static_cast<int>(turnMs),
                          first == "you" ? 1 : 2});
        sendJson(res, gameJson());
    });
    server.Post("/api/move", [](const httplib::Request& req, httplib::Response& res) {
        long x, y;
        // 19 is the last index of the largest board, 20 by 20. The real bound depends on the
        // current game and is tested in playerMove: x = 17 passes here but is off a board of 15.
        if (!intParam(req, res, "x", 0, 19, x) || !intParam(req, res, "y", 0, 19, y)) return;
        std::lock_guard<std::mutex> lock(BoardLock);
        std::string error;
        if (!playerMove(static_cast<int>(x), static_cast<int>(y), error)) {
            sendError(res, 400, error);
            return;
        }
        sendJson(res, gameJson());
    });
    server.Post("/api/takeback", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(BoardLock);
        std::string error;
        if (!takeBack(error)) {
            sendError(res, 400, error);
            return;
        }
        sendJson(res, gameJson());
    });
    server.Get("/api/game.sgf", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(BoardLock);
        res.set_header("Content-Disposition", "attachment; filename=\"quorvanta-game.sgf\"");
        res.set_content(gameSgf(), "application/x-go-sgf");
    });
    server.Post("/api/save", [&options](const httplib::Request&, httplib::Response& res) {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(BoardLock);
            if (Game.moves.empty()) {
                sendError(res, 400, "There is no game to save yet.");
                return;
            }
            text = gameSgf();
        }
        std::string error;
        const std::string name = saveRecord(options.records, text, error);
        // An empty name is saveRecord's sign of failure; the request was in order, so the answer
        // is 500 and not 400.
        if (name.empty()) {
            sendError(res, 500, error);
            return;
        }
        sendJson(res, "{\"name\":" + jsonString(name) + "}");
    });
    server.Get("/api/records", [&options](const httplib::Request&, httplib::Response& res) {
        std::string text = "{\"records\":[";
        const std::vector<std::string> names = recordNames(options.records);
        for (size_t k = 0; k < names.size(); ++k)
            text += (k ? "," : "") + jsonString(names[k]);
        sendJson(res, text + "]}");
    });
    // The pattern also captures slashes, so the name test in the handler has to come before any
    // use of the name in a path.
    server.Get(R"(/api/records/(.*))",
               [&options](const httplib::Request& req, httplib::Response& res) {
                   const std::string name = req.matches[1];
                   if (!validRecordName(name)) {
                       sendError(res, 400,
                                 "A record name is letters, digits, '-', '_' and '.', ending in "
                                 ".sgf.");
                       return;
                   }
                   const std::vector<std::string> names = recordNames(options.records);
                   std::string text;
                   // The name must appear in the folder's own listing, so only regular files that
                   // recordNames accepts are opened.
                   if (std::find(names.begin(), names.end(), name) == names.end() ||
                       !readFile(options.records + "/" + name, text)) {
                       sendError(res, 404, "There is no record " + name + ".");
                       return;
                   }
                   SgfGame game;
                   std::string error;
                   if (!parseSgf(text, game, error)) {
                       sendError(res, 400, name + ": " + error);
                       return;
                   }
                   sendJson(res, recordJson(game));
               });
    // Shows a record the user supplies: it is parsed and replayed, but neither saved nor made the
    // current game.
    server.Post("/api/sgf", [](const httplib::Request& req, httplib::Response& res) {
        SgfGame game;
        std::string error;
        if (!parseSgf(req.body, game, error)) {
            sendError(res, 400, "This SGF record cannot be read: " + error);
            return;
        }
        sendJson(res, recordJson(game));
    });
    // The server calls this for every error status, including those sendError set, so a body
    // already present is kept. An unknown path has none and gets {"error":"HTTP 404"}.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            res.set_content("{\"error\":\"HTTP " + std::to_string(res.status) + "\"}",
                            "application/json");
    });
}

} // namespace

// Exits with 0 after help or an orderly stop, 1 when the port cannot be bound, and 2 for a bad
// option or an engine that cannot be executed.
int main(int argc, char** argv) {
    BoardOptions options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        if (error.empty()) {
            std::printf("%s", Usage);
            return 0;
        }
        std::fprintf(stderr, "quorvanta-board: %s\n%s", error.c_str(), Usage);
        return 2;
    }
    if (options.engine.empty()) options.engine = besideThisProgram("quorvanta");
    // The engine process starts only with the first game, so this early test reports a wrong path
    // at launch rather than then.
    if (access(options.engine.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "quorvanta-board: cannot execute %s\n", options.engine.c_str());
        return 2;
    }
    Game.engine.path = options.engine;
    EngineThreads = options.threads;

    // SIGINT and SIGTERM are taken by one thread that stops the server, so the
    // engine is ended with END rather than left behind.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit the signal mask, so this must run before any thread is created; a thread
    // that still accepted SIGTERM would let it end the process at once. sigwait also needs the
    // signals blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a pipe or socket whose other end has closed would otherwise kill the whole
    // process; now the write fails with an error that the caller can handle.
    signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    server.set_payload_max_length(1 << 20);
    routes(server, options);
    // Both ways of binding come down to one number: the port in use, or -1 on failure. Binding
    // before listening lets the message below name the port the system picked for --port 0.
    const int port = options.port == 0
                         ? server.bind_to_any_port("127.0.0.1")
                         : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port <= 0) {
        std::fprintf(stderr, "quorvanta-board: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    std::printf("quorvanta-board: open http://127.0.0.1:%d/ in a browser (engine %s, records in "
                "%s)\n",
                port, options.engine.c_str(), options.records.c_str());
    // The listen loop blocks next, and output to a pipe or file is buffered, so without this the
    // address would not appear there.
    std::fflush(stdout);

    std::thread stopper([&server, &stopSignals] {
        int signalNumber = 0;
        sigwait(&stopSignals, &signalNumber);
        server.stop();
    });
    // Detached because sigwait may never return: if listening ended for another reason, a join
    // here would wait for a signal that does not come.
    stopper.detach();
    // Blocks until stop() is called or listening fails; what follows is the shutdown path.
    server.listen_after_bind();
    std::lock_guard<std::mutex> lock(BoardLock);
    closeGame();
    return 0;
}
