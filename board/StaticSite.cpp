/*
 * Turns each HTTP request into a read of one regular file below a single folder and answers with
 * its bytes or a short plain-text error. A request first passes the caller's admit check, then the
 * method check, the split of its path into names, and a walk that opens those names one after
 * another. The server is fully set up before it binds, the handler reads the bound port by
 * reference, and the accept loop then blocks the caller. No file is cached between requests.
 */
#include "StaticSite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

// "/a/b.js" gives {"a", "b.js"} and "/a/" gives {"a", "index.html"}, while "/a//b" fails on its
// empty name. After false, names may still hold the parts before the bad one, so use it only after
// true.
bool staticPathNames(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    if (path.empty() || path[0] != '/' || path.size() > MaxStaticPathBytes) return false;
    size_t start = 1;
    while (start < path.size()) {
        // For the last name find returns npos, which min turns into the path's size; start then
        // passes the end and the loop stops.
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        if (name.empty() || name[0] == '.' || name.find('\\') != std::string::npos ||
            name.find('\0') != std::string::npos)
            return false;
        names.push_back(name);
        start = end + 1;
    }
    if (path.back() == '/') names.push_back("index.html");
    return true;
}

const char* staticFileType(const std::string& name) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".sgf", "text/plain; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".zip", "application/zip"},
    };
    // Only the last extension counts, in any case: "a.min.JS" is looked up as ".js".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string extension = name.substr(dot);
        for (char& ch : extension)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const auto& [suffix, type] : types)
            if (extension == suffix) return type;
    }
    return "application/octet-stream";
}

int readStaticFile(const std::string& folder, const std::vector<std::string>& names,
                   std::string& bytes) {
    bytes.clear();
    if (names.empty()) return 404;
    // The folder itself is opened anew for each request: it may be rebuilt
    // (removed and made again) while the server runs.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 404;
    for (size_t k = 0; k < names.size(); ++k) {
        const bool last = k + 1 == names.size();
        // O_NONBLOCK: a FIFO among the files must not hold the request.
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
        // Each name is opened relative to the folder just opened, whose descriptor is then closed,
        // so one descriptor at most is carried to the next step.
        const int next = openat(fd, names[k].c_str(), flags);
        close(fd);
        if (next < 0) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? 404 : 500;
        fd = next;
    }
    // The open descriptor is examined, not the path, so the file checked is the file read. A
    // folder named without a trailing "/" opens as the last name and ends here as 404.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return 404;
    }
    if (info.st_size > MaxStaticFileBytes) {
        close(fd);
        return 500;
    }
    bytes.reserve(static_cast<size_t>(info.st_size));
    char chunk[65536];
    ssize_t n = 0;
    // The file may grow while it is read: no more than the bound is taken.
    while ((n = read(fd, chunk, sizeof chunk)) > 0 &&
           bytes.size() + static_cast<size_t>(n) <= static_cast<size_t>(MaxStaticFileBytes))
        bytes.append(chunk, static_cast<size_t>(n));
    close(fd);
    // n is 0 only at the end of the file. A read error leaves it negative and a chunk that would
    // pass the bound leaves it positive: both give 500, and the caller ignores the partial bytes.
    return n == 0 ? 200 : 500;
}

namespace {

void sendText(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// Answers every request here, so that nothing else of the library (its
// routes, its own file mounts) ever sees one.
void serveRequest(const std::string& folder, const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" && req.method != "HEAD") {
        res.set_header("Allow", "GET, HEAD");
        // The body has not been read at this point, so the connection cannot carry another
        // request.
        res.set_header("Connection", "close");
        sendText(res, 405, "This server only serves files: GET and HEAD.");
        return;
    }
    std::vector<std::string> names;
    if (!staticPathNames(req.path, names)) {
        sendText(res, 400, "Not a path of this site.");
        return;
    }
    std::string bytes;
    const int status = readStaticFile(folder, names, bytes);
    if (status == 404) {
        sendText(res, 404, "There is no file " + req.path.substr(0, 200) + " here.");
    } else if (status != 200) {
        sendText(res, 500, "The file cannot be read.");
    } else {
        res.status = 200;
        res.set_content(std::move(bytes), staticFileType(names.back()));
    }
}

} // namespace

int serveStaticSite(const std::string& folder, int port, AdmitRequest admit) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "quorvanta-board: --static %s is not a folder\n", folder.c_str());
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    httplib::Server server;
    // Every answer, errors too: the page and its engine's workers run only in
    // a cross-origin isolated document (shared memory), and a rebuilt folder
    // must be seen at the next load.
    server.set_default_headers({{"Cross-Origin-Opener-Policy", "same-origin"},
                                {"Cross-Origin-Embedder-Policy", "require-corp"},
                                {"Cross-Origin-Resource-Policy", "same-origin"},
                                {"Cache-Control", "no-cache"},
                                {"X-Content-Type-Options", "nosniff"}});
    // Captured by reference because the port is known only after binding: with port 0, admit must
    // compare Host with the port the system picked.
    int bound = 0;
    server.set_pre_routing_handler(
        [&folder, &bound, admit](const httplib::Request& req, httplib::Response& res) {
            // Unhandled means admitted; otherwise admit has already filled in the refusal.
            if (admit(req, res, bound) == httplib::Server::HandlerResponse::Unhandled)
                serveRequest(folder, req, res);
            return httplib::Server::HandlerResponse::Handled;
        });
    int listening = -1;
    // This replaces the library's own socket setup, hence the call to its defaults. It must be set
    // before binding, which creates the socket, to catch the descriptor for the later listen call.
    server.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                      : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "quorvanta-board: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // As the board: a page's modules come on many connections at once, more
    // than the library's backlog of 5.
    listen(listening, SOMAXCONN);
    std::printf("quorvanta-board: open http://127.0.0.1:%d/ in a browser (the static site in %s, "
                "no engine here: the page runs its own)\n",
                bound, folder.c_str());
    // The next call blocks, and output to a pipe is buffered: without the flush, a program waiting
    // for the address would not see it.
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
