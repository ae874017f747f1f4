// The board's API in the browser: the page built as a static site asks it
// what it asks the board server, through board_request, and gets the same
// answers. Each request runs on a thread of its own, as on the server, so a
// request that waits for the engine leaves the others free and the page's
// own thread never waits.
#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "BoardAnalysis.h"
#include "BoardGame.h"
#include "BoardRoutes.h"
#include "Sgf.h"
#include "protocol/Settings.h"

namespace {

// Hands the answer to the page's thread, which frees the text.
void answer(int id, const BoardResponse& res) {
    nlohmann::json json = {{"status", res.status}, {"type", res.type}, {"body", res.body}};
    for (const auto& [name, value] : res.headers)
        json["headers"][name] = value;
    const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    MAIN_THREAD_ASYNC_EM_ASM({ Module.quorvantaReply($0, $1); }, id, copy);
}

// Reads {method, path, params: [[name, value], ...], body} as the page sends it.
bool readRequest(const char* text, BoardRequest& req) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return false;
    const auto method = json.find("method");
    const auto path = json.find("path");
    if (method == json.end() || !method->is_string() || path == json.end() || !path->is_string())
        return false;
    req.method = method->get<std::string>();
    req.path = path->get<std::string>();
    const auto params = json.find("params");
    if (params != json.end()) {
        if (!params->is_array() || params->size() > 64) return false;
        for (const auto& pair : *params) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() ||
                !pair[1].is_string())
                return false;
            req.params.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
    }
    const auto body = json.find("body");
    if (body != json.end() && body->is_string()) req.body = body->get<std::string>();
    // A file's bytes come as the characters U+0000 to U+00FF, one a byte
    // (JSON holds no bytes): they are made bytes again, as the server gets them.
    const auto bytes = json.find("bytes");
    if (bytes != json.end() && bytes->is_boolean() && bytes->get<bool>()) {
        std::string raw;
        for (size_t k = 0; k < req.body.size(); ++k) {
            const unsigned char lead = static_cast<unsigned char>(req.body[k]);
            if (lead < 0x80) {
                raw += static_cast<char>(lead);
            } else if ((lead == 0xc2 || lead == 0xc3) && k + 1 < req.body.size()) {
                raw += static_cast<char>(((lead & 0x03) << 6) | (req.body[++k] & 0x3f));
            } else {
                return false;
            }
        }
        req.body = raw;
    }
    return true;
}

} // namespace

extern "C" {

// Once, before the first request: the most search threads a game may ask
// for (the device's processors) and the folder of saved games, kept by the
// page in the browser's storage.
EMSCRIPTEN_KEEPALIVE void board_start(int threads, const char* records) {
    EngineThreads = std::max(1, std::min(threads, MaxSearchThreads));
    RecordsFolder = records;
}

// Answers request `id` (its JSON text, at most a record's size and a margin)
// through Module.quorvantaReply(id, answer).
EMSCRIPTEN_KEEPALIVE void board_request(int id, const char* text) {
    BoardRequest req;
    if (std::strlen(text) > 2 * MaxSgfBytes || !readRequest(text, req)) {
        BoardResponse res;
        sendError(res, 400, "The request cannot be read.");
        answer(id, res);
        return;
    }
    std::thread([id, req]() mutable {
        BoardResponse res;
        answerBoardRequest(req, res);
        if (req.method == "HEAD") res.body.clear();
        answer(id, res);
    }).detach();
}

} // extern "C"
