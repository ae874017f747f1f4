// quorvanta-board: a board in the browser. A small web server on 127.0.0.1
// serves one page and a JSON API and plays the engine binary over the
// protocol, as a game manager does. Finished games are kept as SGF records.
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BoardAnalysis.h"
#include "BoardGame.h"
#include "BoardPage.h"
#include "BoardRoutes.h"
#include "Sgf.h"
#include "StaticSite.h"
#include "protocol/Processors.h"
#include "protocol/Settings.h"

namespace {
// The largest request body: an SGF record of the longest the reader takes.
constexpr size_t MaxBodyBytes = MaxSgfBytes;

struct BoardOptions {
    int port = 8015;
    std::string engine; // empty: quorvanta beside this program
    std::string records = "records";
    int threads = 1;
    std::string staticFolder; // --static: only the files of this folder
};

const char* const Usage =
    "usage: quorvanta-board [--port N] [--engine PATH] [--records DIR] [--threads N]\n"
    "       quorvanta-board --static DIR [--port N]\n"
    "  --port N       port on 127.0.0.1 (8015; 0 picks a free one)\n"
    "  --engine PATH  engine binary (quorvanta beside this program)\n"
    "  --records DIR  folder of saved games (records)\n"
    "  --threads N    the engine's search threads (1), at most one per processor this\n"
    "                 program may run on\n"
    "  --static DIR   serve only the files of DIR, the static site whose page runs the\n"
    "                 WebAssembly engine (make web builds it in dist/web): no engine,\n"
    "                 no saved games\n";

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
        const std::string value = argv[++k];
        long number = 0;
        if (arg == "--port" && parseNumber(value, 0, 65535, number)) {
            options.port = static_cast<int>(number);
        } else if (arg == "--engine") {
            options.engine = value;
        } else if (arg == "--static" && !value.empty()) {
            options.staticFolder = value;
        } else if (arg == "--records") {
            options.records = value;
        } else if (arg == "--threads" &&
                   parseNumber(value, 1, std::min<long>(MaxSearchThreads, usableProcessors()),
                               number)) {
            options.threads = static_cast<int>(number);
        } else if (arg == "--threads" && parseNumber(value, 1, 999999999, number)) {
            // More threads than processors would only take turns, each move
            // then coming late.
            error = "--threads " + value + ": at most " +
                    std::to_string(std::min<long>(MaxSearchThreads, usableProcessors())) +
                    ", one per processor this program may run on";
            return false;
        } else {
            error = "bad option " + arg + " " + value;
            return false;
        }
    }
    return true;
}

std::string besideThisProgram(const char* name) {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string("./") + name;
    std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/') + 1) + name;
}

// Gives an answer of the board's API to the HTTP library.
void reply(const BoardResponse& answer, httplib::Response& res) {
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers)
        res.set_header(name, value);
    res.set_content(answer.body, answer.type);
}

// Returns whether text names this server: 127.0.0.1:PORT or localhost:PORT.
bool ownHost(const std::string& text, int port) {
    const std::string suffix = ":" + std::to_string(port);
    if (text.size() <= suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::string host = text.substr(0, text.size() - suffix.size());
    for (char& ch : host)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return host == "127.0.0.1" || host == "localhost";
}

// Admits only requests for this server from its own page, before any body is
// read. A Host of another name is a page that reached the port by DNS
// rebinding; an Origin of another page is a cross-site request, which a
// browser sends with every POST (a form, a no-cors fetch) and never omits. A
// request without Origin comes from a program on this machine, such as curl,
// which could as well write the records folder itself: it is let through.
// Bodies need a length, so that their size is known before they are read.
httplib::Server::HandlerResponse admit(const httplib::Request& req, httplib::Response& res,
                                       int port) {
    const std::string host = req.get_header_value("Host");
    std::string refusal;
    int status = 403;
    if (!ownHost(host, port)) {
        refusal = "This server answers only requests for 127.0.0.1:" + std::to_string(port) +
                  " or localhost:" + std::to_string(port) + ".";
    } else if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + host) {
        refusal = "Requests from other pages are refused: open http://" + host + "/ itself.";
    } else if (req.has_header("Transfer-Encoding") ||
               ((req.method == "POST" || req.method == "PUT" || req.method == "PATCH") &&
                !req.has_header("Content-Length"))) {
        status = 411;
        refusal = "A request body must come with its length (Content-Length).";
    } else {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    BoardResponse refused;
    sendError(refused, status, refusal);
    reply(refused, res);
    // The body, if any, is not read: the connection cannot carry another request.
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
}

void routes(httplib::Server& server, const int& port) {
    server.set_pre_routing_handler([&port](const httplib::Request& req, httplib::Response& res) {
        return admit(req, res, port);
    });
    for (const BoardPageFile& file : BoardPageFiles) {
        const std::string path = file.path;
        auto serve = [&file](const httplib::Request&, httplib::Response& res) {
            res.set_content(file.text, file.type);
        };
        server.Get(path == "/board.html" ? "/" : path, serve);
    }
    auto api = [](const httplib::Request& req, httplib::Response& res) {
        BoardRequest request{
            req.method, req.path, {req.params.begin(), req.params.end()}, req.body, {}};
        BoardResponse response;
        answerBoardRequest(request, response);
        reply(response, res);
    };
    server.Get("/api/.*", api);
    server.Post("/api/.*", api);
    // Other methods: the API says which its route takes, the page's files
    // are only read.
    auto other = [api](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind("/api/", 0) == 0) {
            api(req, res);
            return;
        }
        BoardResponse refused;
        const bool served =
            req.path == "/" ||
            std::any_of(std::begin(BoardPageFiles), std::end(BoardPageFiles),
                        [&req](const BoardPageFile& file) {
                            return req.path == file.path && req.path != "/board.html";
                        });
        if (served) refused.setHeader("Allow", "GET, HEAD");
        sendError(refused, served ? 405 : 404,
                  served ? "HTTP 405: " + req.path + " takes GET, HEAD." : "HTTP 404");
        reply(refused, res);
    };
    server.Put(".*", other);
    server.Patch(".*", other);
    server.Delete(".*", other);
    server.Options(".*", other);
    server.Post(".*", other); // after /api/.*, which is matched first
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return;
        BoardResponse error;
        // The library reads a form's fields only from a short body.
        const bool form =
            req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
        if (res.status == 413)
            sendError(
                error, 413,
                form ? "A form body may hold at most " +
                           std::to_string(CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH >> 10) +
                           " KiB; send a longer body as JSON or SGF text."
                     : "A request body may hold at most " + std::to_string(MaxBodyBytes >> 10) +
                           " KiB.");
        else
            sendError(error, res.status, "HTTP " + std::to_string(res.status));
        res.set_content(error.body, error.type);
    });
}

} // namespace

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
    if (!options.staticFolder.empty())
        return serveStaticSite(options.staticFolder, options.port, admit);
    if (options.engine.empty()) options.engine = besideThisProgram("quorvanta");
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
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    server.set_payload_max_length(MaxBodyBytes);
    int port = 0;
    RecordsFolder = options.records;
    routes(server, port);
    int listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    port = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                             : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port <= 0) {
        std::fprintf(stderr, "quorvanta-board: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    // The library listens with a backlog of 5: the connections of a few page
    // reloads at once overflow it, and a client retries a dropped connection
    // only after a second.
    listen(listening, SOMAXCONN);
    std::printf("quorvanta-board: open http://127.0.0.1:%d/ in a browser (engine %s, records in "
                "%s)\n",
                port, options.engine.c_str(), options.records.c_str());
    std::fflush(stdout);

    std::thread stopper([&server, &stopSignals] {
        int signalNumber = 0;
        sigwait(&stopSignals, &signalNumber);
        server.stop();
    });
    stopper.detach();
    server.listen_after_bind();
    endAnalysis();
    closeGame();
    return 0;
}
