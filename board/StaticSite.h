// The board's static mode (`quorvanta-board --static DIR`): the files of one
// folder served on 127.0.0.1 as a static web host would serve the site that
// runs the WebAssembly engine in the browser, with the headers that let its
// page share memory with the engine's threads. No API, no engine.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

// The board's check of Host and Origin, run before anything else of a request.
using AdmitRequest = httplib::Server::HandlerResponse (*)(const httplib::Request& req,
                                                          httplib::Response& res, int port);

// The longest URL path served; real ones are a few dozen bytes.
constexpr size_t MaxStaticPathBytes = 1024;
// The largest file served: the engine's .wasm is a few MiB.
constexpr long long MaxStaticFileBytes = 256LL << 20;

// Splits a decoded URL path into the names below the folder ("/" and any path
// ending in "/" name its index.html). Returns false for a path that is not
// plainly inside the folder: no leading "/", too long, an empty name, a name
// starting with "." (".", "..", hidden files), a backslash or a NUL byte.
bool staticPathNames(const std::string& path, std::vector<std::string>& names);

// The Content-Type of a file by its name's extension.
const char* staticFileType(const std::string& name);

// Opens the names below `folder` one by one without following a symbolic
// link, so that no link leads out of it; reads the regular file they name.
// Returns 200 with its bytes, 404 when there is no such regular file, or 500.
int readStaticFile(const std::string& folder, const std::vector<std::string>& names,
                   std::string& bytes);

// Serves the folder on 127.0.0.1:port (0 picks a free port) until the process
// is stopped. Prints the address on the first line of standard output.
// Returns the exit status: 2 when the folder is not one, 1 when the port is taken.
int serveStaticSite(const std::string& folder, int port, AdmitRequest admit);
