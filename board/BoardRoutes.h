// The board's JSON API, apart from how its requests arrive: the board server
// answers them over HTTP, and the page built as a static site answers them
// itself, in the browser, from this same code compiled to WebAssembly.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct BoardRequest {
    std::string method; // GET, HEAD, POST, or another the board refuses
    std::string path;   // without its query
    // The query's and a form body's fields, in order.
    std::vector<std::pair<std::string, std::string>> params;
    std::string body; // a body that is not a form: JSON or SGF text
    // The parts of the path the route's pattern captured, the whole path first.
    std::vector<std::string> matches;

    bool hasParam(const char* name) const;
    // The first value of the field, "" when there is none.
    std::string param(const char* name) const;
};

struct BoardResponse {
    int status = 200;
    std::string type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    void setContent(std::string text, const char* contentType);
    void setHeader(const char* name, std::string value);
};

// The folder where games are saved; set once before the first request.
extern std::string RecordsFolder;

// Answers a request for any path under /api/: 404 for one the board does not
// serve, 405 with Allow for a path it serves by other methods. HEAD is
// answered as GET, body included: the transport leaves the body out.
void answerBoardRequest(BoardRequest& req, BoardResponse& res);

// Answers with {"error": message}.
void sendError(BoardResponse& res, int status, const std::string& message);

// Returns whether text is a whole decimal number from low to high.
bool parseNumber(const std::string& text, long low, long high, long& value);
