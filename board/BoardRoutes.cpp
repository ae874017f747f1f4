#include "BoardRoutes.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "BoardAnalysis.h"
#include "BoardGame.h"
#include "Sgf.h"

std::string RecordsFolder = "records";

bool BoardRequest::hasParam(const char* name) const {
    for (const auto& [key, value] : params)
        if (key == name) return true;
    return false;
}

std::string BoardRequest::param(const char* name) const {
    for (const auto& [key, value] : params)
        if (key == name) return value;
    return "";
}

void BoardResponse::setContent(std::string text, const char* contentType) {
    body = std::move(text);
    type = contentType;
}

void BoardResponse::setHeader(const char* name, std::string value) {
    headers.emplace_back(name, std::move(value));
}

bool parseNumber(const std::string& text, long low, long high, long& value) {
    if (text.empty() || text.size() > 9) return false;
    size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size()) return false;
    for (size_t k = start; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

namespace {

// The most saved games the records folder may hold.
constexpr size_t MaxRecords = 1000;

using Json = nlohmann::json;

// Text from records and requests may be any bytes: what is not UTF-8 is
// replaced rather than refused.
void sendJson(BoardResponse& res, const Json& json) {
    res.setContent(json.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

// Reads a required integer parameter; on failure answers 400 and returns false.
bool intParam(const BoardRequest& req, BoardResponse& res, const char* name, long low, long high,
              long& value) {
    if (!req.hasParam(name)) {
        sendError(res, 400, std::string("Missing parameter ") + name + ".");
        return false;
    }
    if (!parseNumber(req.param(name), low, high, value)) {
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
    if (name.size() < 5 || name.size() > 80) return false;
    if (name.compare(name.size() - 4, 4, ".sgf") != 0) return false;
    if (!std::isalnum(static_cast<unsigned char>(name[0]))) return false;
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_' && ch != '.')
            return false;
    return name.find("..") == std::string::npos;
}

// Returns the record's stones as a game from the empty board would have
// placed them: the set-up stones, black and white in turn, then the main line.
std::vector<Point> gameMoves(const SgfGame& game) {
    std::vector<Point> moves;
    for (size_t k = 0; k < game.setupBlack.size(); ++k) {
        moves.push_back(game.setupBlack[k]);
        if (k < game.setupWhite.size()) moves.push_back(game.setupWhite[k]);
    }
    moves.insert(moves.end(), game.moves.begin(), game.moves.end());
    return moves;
}

Json propertiesJson(const std::vector<SgfProperty>& properties) {
    Json list = Json::array();
    for (const SgfProperty& property : properties)
        list.push_back({property.name, property.values});
    return list;
}

// The marks the page draws on a node's position: {kind, x, y, text}.
Json marksJson(const std::vector<SgfProperty>& properties, int size) {
    Json list = Json::array();
    for (const SgfMark& mark : sgfMarks(properties, size)) {
        Json json = {{"kind", mark.kind}, {"x", mark.at.x}, {"y", mark.at.y}};
        if (mark.kind == "LB") json["text"] = mark.text;
        list.push_back(json);
    }
    return list;
}

// The tree below `node`: {move, comment, properties, marks, children}. Its
// depth is at most the board's points, one per move of a line.
Json treeJson(const SgfGame& game, int node) {
    const SgfNode& at = game.tree[static_cast<size_t>(node)];
    Json json = {{"children", Json::array()}};
    if (node != 0) json["move"] = {at.move.x, at.move.y};
    if (!at.comment.empty()) json["comment"] = at.comment;
    if (!at.properties.empty()) json["properties"] = propertiesJson(at.properties);
    // The root's marks are among the record's own root properties.
    const Json marks = marksJson(node == 0 ? game.rootProperties : at.properties, game.size);
    if (!marks.empty()) json["marks"] = marks;
    for (int child : at.children)
        json["children"].push_back(treeJson(game, child));
    return json;
}

Json recordJson(const SgfGame& game) {
    const std::vector<Point> all = gameMoves(game);
    const size_t setup = all.size() - game.moves.size();
    // The five is found by replaying the record with the referee.
    JudgeBoard board;
    clearBoard(board, game.size, game.rule);
    std::vector<Point> five;
    int fiveAt = -1;
    Json moves = Json::array();
    for (size_t k = 0; k < all.size(); ++k) {
        placeStone(board, all[k].x, all[k].y, k % 2 == 0 ? 1 : 2);
        moves.push_back({all[k].x, all[k].y});
        if (fiveAt < 0 && k >= setup && makesWin(board, all[k].x, all[k].y)) {
            five = fiveThrough(board, all[k].x, all[k].y);
            fiveAt = static_cast<int>(k);
        }
    }
    Json fiveJson = Json::array();
    for (const Point& p : five)
        fiveJson.push_back({p.x, p.y});
    // The comment of each position of the main line, the root's at the set-up's.
    std::vector<std::string> comments(all.size() + 1);
    for (size_t k = 0; k < game.nodeComments.size() && k <= game.moves.size(); ++k)
        comments[setup + k] = game.nodeComments[k];
    // The root's own properties, which a save of the record gives back.
    std::vector<SgfProperty> root;
    const std::pair<const char*, const std::string*> named[] = {{"PB", &game.blackName},
                                                                {"PW", &game.whiteName},
                                                                {"DT", &game.date},
                                                                {"GC", &game.comment},
                                                                {"RE", &game.result}};
    for (const auto& [name, value] : named)
        if (!value->empty()) root.push_back(SgfProperty{name, {*value}});
    root.insert(root.end(), game.rootProperties.begin(), game.rootProperties.end());
    Json json = {{"size", game.size},
                 {"rule", game.rule},
                 {"result", game.result},
                 {"black", game.blackName},
                 {"white", game.whiteName},
                 {"date", game.date},
                 {"comment", game.comment},
                 {"moves", moves},
                 {"setup", setup},
                 {"fiveAt", fiveAt},
                 {"five", fiveJson},
                 {"comments", comments},
                 {"root", propertiesJson(root)}};
    if (!game.tree.empty()) json["tree"] = treeJson(game, 0);
    // An analysis saved with the record: one comment per position from the
    // set-up on, as far as they go unbroken; the set-up's own positions were
    // never searched.
    std::vector<Finding> findings(setup);
    for (size_t k = setup; k < comments.size(); ++k) {
        Finding finding;
        if (!findingFromComment(comments[k], game.size, finding)) break;
        findings.push_back(finding);
    }
    if (findings.size() >= setup + 2) {
        Json list = Json::array();
        for (const Finding& finding : findings)
            list.push_back(findingJson(finding));
        json["analysis"] = {{"findings", list}, {"mistakes", mistakesJson(all, findings)}};
    }
    return json;
}

std::vector<std::string> recordNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (validRecordName(name) && lstat((folder + "/" + name).c_str(), &info) == 0 &&
            S_ISREG(info.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.rbegin(), names.rend()); // newest first: names carry the date
    return names;
}

// Writes the SGF text under a new name in the folder; returns the name or "".
std::string saveRecord(const std::string& folder, const std::string& text, std::string& error) {
    mkdir(folder.c_str(), 0755);
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "game-%Y%m%d-%H%M%S", &local);
    // Many games saved in one second (an import) number on to the folder's bound.
    for (size_t k = 1; k <= MaxRecords; ++k) {
        const std::string name =
            std::string(stamp) + (k == 1 ? "" : "-" + std::to_string(k)) + ".sgf";
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        const bool written =
            write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        if (written) return name;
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
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() <= MaxSgfBytes)
        text.append(chunk, n);
    std::fclose(file);
    return true;
}

int outcomeStatus(Outcome outcome) {
    return outcome == Outcome::Busy ? 409 : outcome == Outcome::Failed ? 500 : 400;
}

void sendOutcome(BoardResponse& res, Outcome outcome, const std::string& error) {
    if (outcome == Outcome::Done)
        sendJson(res, gameJson());
    else
        sendError(res, outcomeStatus(outcome), error);
}

// Reads a request body that must be a JSON object; on failure answers 400.
bool jsonBody(const BoardRequest& req, BoardResponse& res, Json& body) {
    body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        sendError(res, 400, "The request body must be a JSON object.");
        return false;
    }
    return true;
}

// Reads an integer member from low to high; a missing one takes fallback
// when fallback is in range. On failure answers 400 and returns false.
bool jsonInt(const Json& body, BoardResponse& res, const char* name, int low, int high, int& value,
             int fallback = INT_MIN) {
    const auto found = body.find(name);
    if (found == body.end() && fallback != INT_MIN) {
        value = fallback;
        return true;
    }
    if (found == body.end() || !found->is_number_integer() || found->get<long long>() < low ||
        found->get<long long>() > high) {
        const std::string range =
            "a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ".";
        sendError(res, 400,
                  found == body.end() ? std::string("Missing member ") + name + ": " + range
                                      : std::string("Member ") + name + " must be " + range);
        return false;
    }
    value = static_cast<int>(found->get<long long>());
    return true;
}

// Reads a member that lists points [x, y] of a board of `size` lines.
bool jsonPoints(const Json& body, BoardResponse& res, const char* name, int size,
                std::vector<Point>& points) {
    const auto found = body.find(name);
    const std::string what = std::string("Member ") + name + " must list points [x, y] from 0 to " +
                             std::to_string(size - 1) + ", at most " + std::to_string(size * size) +
                             " of them.";
    if (found == body.end() || !found->is_array() ||
        found->size() > static_cast<size_t>(size * size)) {
        sendError(res, 400, what);
        return false;
    }
    points.clear();
    for (const Json& p : *found) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() ||
            !p[1].is_number_integer() || p[0].get<long long>() < 0 ||
            p[0].get<long long>() >= size || p[1].get<long long>() < 0 ||
            p[1].get<long long>() >= size) {
            sendError(res, 400, what);
            return false;
        }
        points.push_back(Point{p[0].get<int>(), p[1].get<int>()});
    }
    return true;
}

// Reads a position: size, rule and moves, black first, of which the first
// `setup` (0 when missing) are set-up stones.
bool jsonPosition(const Json& body, BoardResponse& res, Position& position) {
    int setup = 0;
    if (!jsonInt(body, res, "size", 5, 20, position.size) ||
        !jsonInt(body, res, "rule", 0, 2, position.rule) ||
        !jsonPoints(body, res, "moves", position.size, position.moves) ||
        !jsonInt(body, res, "setup", 0, static_cast<int>(position.moves.size()), setup, 0))
        return false;
    position.setup = static_cast<size_t>(setup);
    return true;
}

// Reads a list of points [x, y] of a board of `size` lines.
bool jsonPointList(const Json& list, int size, std::vector<Point>& points) {
    points.clear();
    if (!list.is_array()) return false;
    for (const Json& p : list) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() ||
            !p[1].is_number_integer() || p[0].get<long long>() < 0 ||
            p[0].get<long long>() >= size || p[1].get<long long>() < 0 ||
            p[1].get<long long>() >= size)
            return false;
        points.push_back(Point{p[0].get<int>(), p[1].get<int>()});
    }
    return true;
}

// Reads a member that lists strings, at most `most` of them, each no longer
// than a record's values may be; a missing one is empty.
bool jsonStrings(const Json& body, BoardResponse& res, const char* name, size_t most,
                 std::vector<std::string>& strings) {
    strings.clear();
    const auto found = body.find(name);
    if (found == body.end()) return true;
    bool good = found->is_array() && found->size() <= most;
    for (size_t k = 0; good && k < found->size(); ++k)
        good = (*found)[k].is_string() &&
               (*found)[k].get_ref<const std::string&>().size() <= MaxSgfValueBytes;
    if (!good) {
        sendError(res, 400,
                  std::string("Member ") + name + " must list at most " + std::to_string(most) +
                      " strings of at most " + std::to_string(MaxSgfValueBytes) + " bytes.");
        return false;
    }
    for (const Json& item : *found)
        strings.push_back(item.get<std::string>());
    return true;
}

// Reads SGF properties [["NAME", ["value", ...]], ...] as a record holds them.
bool jsonProperties(const Json& list, std::vector<SgfProperty>& properties) {
    if (!list.is_array() || list.size() > 200) return false;
    size_t bytes = 0;
    for (const Json& item : list) {
        if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_array() ||
            item[1].empty() || item[1].size() > 400)
            return false;
        SgfProperty property{item[0].get<std::string>(), {}};
        if (property.name.empty() || property.name.size() > 8 ||
            !std::all_of(property.name.begin(), property.name.end(),
                         [](char ch) { return ch >= 'A' && ch <= 'Z'; }))
            return false;
        for (const Json& value : item[1]) {
            if (!value.is_string()) return false;
            property.values.push_back(value.get<std::string>());
            bytes += property.values.back().size();
            if (property.values.back().size() > MaxSgfValueBytes || bytes > MaxSgfBytes / 2)
                return false;
        }
        properties.push_back(std::move(property));
    }
    return true;
}

// Reads the marks the player put on a node, [{kind, x, y, text}]: a label,
// triangle, square, circle or cross on a point of the board, a label's text
// short and not empty; at most one mark a point.
bool jsonMarks(const Json& list, int size, std::vector<SgfMark>& marks) {
    marks.clear();
    if (!list.is_array() || list.size() > static_cast<size_t>(size * size)) return false;
    for (const Json& item : list) {
        if (!item.is_object()) return false;
        const auto kind = item.find("kind"), x = item.find("x"), y = item.find("y");
        const auto text = item.find("text");
        if (kind == item.end() || !kind->is_string() || !sgfMarkProperty(kind->get<std::string>()))
            return false;
        std::vector<Point> at;
        if (x == item.end() || y == item.end() || !jsonPointList(Json::array({{*x, *y}}), size, at))
            return false;
        SgfMark mark{kind->get<std::string>(), at[0], ""};
        if (mark.kind == "LB") {
            if (text == item.end() || !text->is_string() ||
                text->get_ref<const std::string&>().empty() ||
                text->get_ref<const std::string&>().size() > 16)
                return false;
            mark.text = text->get<std::string>();
        }
        for (const SgfMark& other : marks)
            if (other.at.x == mark.at.x && other.at.y == mark.at.y) return false;
        marks.push_back(mark);
    }
    return true;
}

// Reads the member root, the root properties of a record the page opened,
// into the record: names, date, game comment and result into their fields,
// the board's own (size, set-up, ...) left out, the others kept as they are.
bool jsonRoot(const Json& body, BoardResponse& res, SgfGame& record) {
    const auto found = body.find("root");
    std::vector<SgfProperty> root;
    if (found != body.end() && !jsonProperties(*found, root)) {
        sendError(res, 400,
                  "Member root must list at most 200 SGF properties [\"NAME\", [\"value\", ...]], "
                  "names of capital letters, values of at most " +
                      std::to_string(MaxSgfValueBytes) + " bytes.");
        return false;
    }
    record.result = "?";
    for (SgfProperty& property : root) {
        const std::string& name = property.name;
        std::string& value = property.values.front();
        if (name == "PB")
            record.blackName = value;
        else if (name == "PW")
            record.whiteName = value;
        else if (name == "DT")
            record.date = value;
        else if (name == "GC")
            record.comment = value;
        else if (name == "RE")
            record.result = value;
        else if (!sgfOwnRootProperty(name))
            record.rootProperties.push_back(std::move(property));
    }
    return true;
}

// Makes the first `setup` of a game's moves the record's set-up stones and
// the others its moves.
void setUpRecord(SgfGame& record, const std::vector<Point>& moves, size_t setup) {
    record.setupBlack.clear();
    record.setupWhite.clear();
    for (size_t k = 0; k < setup; ++k)
        (k % 2 == 0 ? record.setupBlack : record.setupWhite).push_back(moves[k]);
    record.moves.assign(moves.begin() + static_cast<long>(setup), moves.end());
    record.firstColour = setup % 2 == 0 ? 1 : 2;
}

// Reads the game tree the page sends, {comment, children: [{move, comment,
// properties, children}]}, below the set-up position: every line's moves on
// free points, no deeper than the board has points, no more nodes and lines
// than a record read may hold. Returns false with the reason.
bool jsonTree(const Json& json, const Position& setup, SgfGame& record, std::string& error) {
    const std::string what = "Member tree must be a game tree {comment, children: [{move: [x, y], "
                             "comment, properties, children}]}";
    if (!json.is_object()) {
        error = what + ".";
        return false;
    }
    JudgeBoard board;
    clearBoard(board, setup.size, setup.rule);
    for (size_t k = 0; k < setup.moves.size(); ++k)
        placeStone(board, setup.moves[k].x, setup.moves[k].y, k % 2 == 0 ? 1 : 2);
    record.tree.assign(1, SgfNode{});
    struct Frame {
        const Json* json;
        size_t next;
        int node;
    };
    std::vector<Frame> frames{{&json, 0, 0}};
    int lines = 0;
    for (;;) {
        const Json& at = *frames.back().json;
        SgfNode& node = record.tree[static_cast<size_t>(frames.back().node)];
        if (frames.back().next == 0) {
            const auto comment = at.find("comment");
            const auto properties = at.find("properties");
            const auto children = at.find("children");
            if ((comment != at.end() &&
                 (!comment->is_string() ||
                  comment->get_ref<const std::string&>().size() > MaxSgfValueBytes)) ||
                (properties != at.end() && !jsonProperties(*properties, node.properties)) ||
                (children != at.end() && !children->is_array())) {
                error = what + ", comments and values of at most " +
                        std::to_string(MaxSgfValueBytes) + " bytes.";
                return false;
            }
            if (comment != at.end()) node.comment = comment->get<std::string>();
            // Marks the player placed take the place of the node's own; the
            // root's are among the record's root properties.
            const auto marks = at.find("marks");
            if (marks != at.end()) {
                std::vector<SgfMark> placed;
                if (!jsonMarks(*marks, setup.size, placed)) {
                    error = "Member marks must list at most one mark a point, "
                            "{kind: LB, TR, SQ, CR or MA, x, y, text: a label of 1 to 16 bytes}.";
                    return false;
                }
                std::vector<SgfProperty>& kept =
                    frames.back().node == 0 ? record.rootProperties : node.properties;
                kept.erase(
                    std::remove_if(kept.begin(), kept.end(),
                                   [](const SgfProperty& p) { return sgfMarkProperty(p.name); }),
                    kept.end());
                for (SgfProperty& property : sgfMarkProperties(placed))
                    kept.push_back(std::move(property));
            }
            if (children == at.end() || children->empty()) ++lines;
            if (lines > MaxSgfLines ||
                record.tree.size() > static_cast<size_t>(MaxSgfLines) * 401) {
                error =
                    "The tree holds more than " + std::to_string(MaxSgfLines) + " lines of play.";
                return false;
            }
        }
        const auto children = at.find("children");
        if (children == at.end() || frames.back().next == children->size()) {
            if (frames.back().node != 0) {
                const Point p = record.tree[static_cast<size_t>(frames.back().node)].move;
                board.cells[static_cast<size_t>(p.x + board.size * p.y)] = 0;
                --board.stones;
            }
            frames.pop_back();
            if (frames.empty()) return true;
            continue;
        }
        const Json& child = (*children)[frames.back().next++];
        const int parent = frames.back().node;
        std::vector<Point> move;
        if (!child.is_object() || child.find("move") == child.end() ||
            !jsonPointList(Json::array({child["move"]}), setup.size, move)) {
            error = what + ": each child needs its move on the board.";
            return false;
        }
        const int colour = parent == 0 ? record.firstColour : 3 - record.tree[parent].colour;
        if (colour == 1 && setup.rule == 2) {
            // A branch is played as the game is: Black's forbidden points are refused.
            std::lock_guard<std::mutex> lock(BoardLock);
            error = forbiddenMoveProblem(board, move[0]);
            if (!error.empty()) {
                error = "A move of the tree: " + error;
                return false;
            }
        }
        if (!placeStone(board, move[0].x, move[0].y, colour)) {
            error =
                "A move of the tree (" + pointName(move[0], setup.size) + ") is on a taken point.";
            return false;
        }
        SgfNode added;
        added.move = move[0];
        added.colour = colour;
        record.tree.push_back(added);
        const int index = static_cast<int>(record.tree.size()) - 1;
        record.tree[static_cast<size_t>(parent)].children.push_back(index);
        frames.push_back(Frame{&child, 0, index});
    }
}

// Reads the record a request sends (its set-up as a position, its root's
// properties and its tree) into record; sends the refusal and returns false
// when any of it cannot be read.
bool recordFromBody(const BoardRequest& req, BoardResponse& res, SgfGame& record) {
    Json body;
    Position position;
    if (!jsonBody(req, res, body) || !jsonPosition(body, res, position) ||
        !jsonRoot(body, res, record))
        return false;
    position.setup = position.moves.size();
    std::string error = positionProblem(position, false);
    if (!error.empty()) {
        sendError(res, 400, "The set-up stones: " + error);
        return false;
    }
    record.size = position.size;
    record.rule = position.rule;
    setUpRecord(record, position.moves, position.moves.size());
    const auto tree = body.find("tree");
    if (tree == body.end() || !jsonTree(*tree, position, record, error)) {
        sendError(res, 400, tree == body.end() ? "Missing member tree." : error);
        return false;
    }
    return true;
}

// Gives the nodes of the tree's line that plays moves after the set-up the
// comments of their positions. Returns false with the reason when the tree
// holds no such line from its root.
bool commentLine(SgfGame& record, const std::vector<Point>& moves, size_t setup,
                 const std::vector<std::string>& comments, std::string& error) {
    int node = 0;
    record.tree[0].comment = comments[setup];
    for (size_t k = setup; k < moves.size(); ++k) {
        const std::vector<int>& children = record.tree[static_cast<size_t>(node)].children;
        const auto next = std::find_if(children.begin(), children.end(), [&](int child) {
            const Point p = record.tree[static_cast<size_t>(child)].move;
            return p.x == moves[k].x && p.y == moves[k].y;
        });
        if (next == children.end()) {
            error = "Member tree holds no line of the analysed moves: move " +
                    std::to_string(k + 1) + " (" + pointName(moves[k], record.size) +
                    ") is not in it.";
            return false;
        }
        node = *next;
        record.tree[static_cast<size_t>(node)].comment = comments[k + 1];
    }
    return true;
}

// Judges a set-up position; returns why it cannot arise in a game, or "" and
// the stones in an order a game could have played them, black first.
std::string setupProblem(int size, int rule, int toMove, const std::vector<Point>& black,
                         const std::vector<Point>& white, std::vector<Point>& moves) {
    JudgeBoard board;
    clearBoard(board, size, rule);
    for (int colour = 1; colour <= 2; ++colour)
        for (const Point& p : colour == 1 ? black : white)
            if (!placeStone(board, p.x, p.y, colour))
                return "Two stones are on " + pointName(p, size) + ".";
    const size_t b = black.size();
    const size_t w = white.size();
    if (b != w && b != w + 1)
        return "Black has " + std::to_string(b) + " stones and White " + std::to_string(w) +
               ": Black begins and the players take turns, so Black has as many stones as "
               "White or one more.";
    for (int colour = 1; colour <= 2; ++colour)
        for (const Point& p : colour == 1 ? black : white)
            if (makesWin(board, p.x, p.y)) {
                const std::vector<Point> five = fiveThrough(board, p.x, p.y);
                return std::string(colour == 1 ? "Black" : "White") +
                       " already has five in a row (" + pointName(five.front(), size) + " to " +
                       pointName(five.back(), size) + "): the game would be over.";
            }
    if (board.stones == size * size) return "The board is full: no one can move.";
    const int counted = b == w ? 1 : 2;
    if (toMove != counted)
        return std::string("With ") + std::to_string(b) + " black and " + std::to_string(w) +
               " white stones " + (counted == 1 ? "Black" : "White") +
               " is to move: Black begins and the players take turns.";
    moves.clear();
    for (size_t k = 0; k < b; ++k) {
        moves.push_back(black[k]);
        if (k < w) moves.push_back(white[k]);
    }
    return "";
}

// Saving keeps one file per game state, and the folder at most MaxRecords
// games, so that no stream of requests can fill the disk.
std::string saveOnce(const std::string& folder, const std::string& text, int& status,
                     std::string& error) {
    static std::mutex saveLock;
    static std::string lastText;
    static std::string lastName;
    std::lock_guard<std::mutex> lock(saveLock);
    const std::vector<std::string> names = recordNames(folder);
    if (text == lastText && std::find(names.begin(), names.end(), lastName) != names.end())
        return lastName;
    if (names.size() >= MaxRecords) {
        status = 507;
        error = "There are already " + std::to_string(MaxRecords) +
                " saved games, the most the board keeps" +
                (folder == "/records" ? std::string() : " (in " + folder + ")") +
                ": delete some to save more (Download all keeps a copy of them first).";
        return "";
    }
    const std::string name = saveRecord(folder, text, error);
    if (name.empty()) {
        status = 500;
        return "";
    }
    lastText = text;
    lastName = name;
    return name;
}

// Every save goes through here: the text is first read back by the reader
// that opens records, with its limits (a value's length, the record's, the
// moves of a node), so that no record is written that the board would then
// refuse to open. Answers with the file's name, or the reason it was not
// written.
void sendSaved(BoardResponse& res, const std::string& text) {
    SgfGame check;
    std::string error;
    if (!parseSgf(text, check, error)) {
        sendError(res, 400, "This record cannot be saved: " + error + ".");
        return;
    }
    int status = 200;
    const std::string name = saveOnce(RecordsFolder, text, status, error);
    if (name.empty())
        sendError(res, status, error);
    else
        sendJson(res, Json{{"name", name}});
}

using Handler = std::function<void(const BoardRequest&, BoardResponse&)>;

// A route's path is matched whole, or, ending in "*", as a prefix whose
// rest becomes the request's matches[1].
struct BoardRoute {
    const char* method;
    std::string path;
    Handler handler;
};

bool routeMatches(const std::string& pattern, const std::string& path,
                  std::vector<std::string>& matches) {
    if (!pattern.empty() && pattern.back() == '*') {
        const size_t prefix = pattern.size() - 1;
        if (path.compare(0, prefix, pattern, 0, prefix) != 0) return false;
        matches = {path, path.substr(prefix)};
        return true;
    }
    if (path != pattern) return false;
    matches = {path};
    return true;
}

std::vector<BoardRoute> makeRoutes() {
    std::vector<BoardRoute> routes;
    auto route = [&routes](const char* method, const char* pattern, Handler handler) {
        routes.push_back(BoardRoute{method, pattern, std::move(handler)});
    };
    route("GET", "/api/state",
          [](const BoardRequest&, BoardResponse& res) { sendJson(res, gameJson()); });
    route("GET", "/api/thinking", [](const BoardRequest&, BoardResponse& res) {
        Json lines = Json::array();
        std::lock_guard<std::mutex> lock(ThinkingLock);
        // "MESSAGE " is the protocol's framing, not part of what the engine says.
        for (const std::string& line : LiveThinking)
            lines.push_back(line.size() > 8 ? line.substr(8) : "");
        sendJson(res, Json{{"thinking", lines},
                           {"colour", LiveColour},
                           {"lines", linesJson(searchLines(LiveThinking, LiveColour, 20))}});
    });
    route("POST", "/api/hint", [](const BoardRequest& req, BoardResponse& res) {
        Json body;
        Position position;
        int ms = 0;
        int ranks = 1;
        // A deep search ("Analyse this position") runs until it is stopped,
        // for ten minutes at most.
        if (!jsonBody(req, res, body)) return;
        const auto deep = body.find("deep");
        const bool deepSearch = deep != body.end() && deep->is_boolean() && deep->get<bool>();
        if (!jsonPosition(body, res, position) ||
            !jsonInt(body, res, "ms", 100, deepSearch ? 600000 : 60000, ms) ||
            !jsonInt(body, res, "lines", 1, ShownRanks, ranks, 1))
            return;
        Finding finding;
        std::string error;
        const Outcome outcome = hint(position, ms, ranks, finding, error);
        if (outcome != Outcome::Done) {
            sendError(res, outcomeStatus(outcome), error);
            return;
        }
        Json answer = findingJson(finding);
        answer["toMove"] = position.moves.size() % 2 == 0 ? 1 : 2;
        sendJson(res, answer);
    });
    // Black's forbidden points under Renju in a position the page shows, by
    // the engine's own test: a game's moves (size, rule, moves, setup), or a
    // position being set up (size, rule, black, white). Other rules have none.
    // A game's position may carry moves to play from it (play), judged as
    // the live game judges the player's: the first refused one answers 400
    // with the game's reason, otherwise the points are those after them.
    route("POST", "/api/forbidden", [](const BoardRequest& req, BoardResponse& res) {
        Json body;
        if (!jsonBody(req, res, body)) return;
        JudgeBoard board;
        std::string error;
        bool blackToMove = true;
        if (body.contains("black")) {
            int size = 0, rule = 0;
            std::vector<Point> black, white;
            if (!jsonInt(body, res, "size", 5, 20, size) ||
                !jsonInt(body, res, "rule", 0, 2, rule) ||
                !jsonPoints(body, res, "black", size, black) ||
                !jsonPoints(body, res, "white", size, white))
                return;
            clearBoard(board, size, rule);
            for (int colour = 1; colour <= 2; ++colour)
                for (const Point& p : colour == 1 ? black : white)
                    if (!placeStone(board, p.x, p.y, colour))
                        error = "Two stones are on " + pointName(p, size) + ".";
        } else {
            Position position;
            std::vector<Point> play;
            if (!jsonPosition(body, res, position) ||
                (body.contains("play") && !jsonPoints(body, res, "play", position.size, play)))
                return;
            error = positionProblem(position, play.empty());
            clearBoard(board, position.size, position.rule);
            for (size_t k = 0; error.empty() && k < position.moves.size(); ++k)
                placeStone(board, position.moves[k].x, position.moves[k].y, k % 2 == 0 ? 1 : 2);
            for (size_t k = 0; error.empty() && k < play.size(); ++k) {
                const int colour = position.moves.size() % 2 == 0 ? 1 : 2;
                if (colour == 1) {
                    std::lock_guard<std::mutex> lock(BoardLock);
                    error = forbiddenMoveProblem(board, play[k]);
                }
                if (error.empty() && !placeStone(board, play[k].x, play[k].y, colour))
                    error = "That point is already taken.";
                position.moves.push_back(play[k]);
                if (error.empty() && makesWin(board, play[k].x, play[k].y) && k + 1 < play.size())
                    error = "The game is over after " + pointName(play[k], position.size) + ".";
            }
            // White to move, or a game over, has no Black move to refuse.
            blackToMove = position.moves.size() % 2 == 0 &&
                          (position.moves.empty() ||
                           !makesWin(board, position.moves.back().x, position.moves.back().y));
        }
        if (!error.empty()) {
            sendError(res, 400, error);
            return;
        }
        Json points = Json::array();
        std::lock_guard<std::mutex> lock(BoardLock);
        const std::vector<int> found = blackToMove ? forbiddenPoints(board) : std::vector<int>{};
        for (size_t k = 0; k < found.size(); k += 3)
            points.push_back({found[k], found[k + 1], found[k + 2]});
        sendJson(res, Json{{"forbidden", points}});
    });
    route("POST", "/api/hint/stop", [](const BoardRequest&, BoardResponse& res) {
        sendJson(res, Json{{"stopped", stopHint()}});
    });
    route("POST", "/api/analysis", [](const BoardRequest& req, BoardResponse& res) {
        Json body;
        Position game;
        int ms = 0;
        int ranks = 1;
        if (!jsonBody(req, res, body) || !jsonPosition(body, res, game) ||
            !jsonInt(body, res, "ms", 100, 60000, ms, 1000) ||
            !jsonInt(body, res, "lines", 1, ShownRanks, ranks, 1))
            return;
        std::string error;
        const Outcome outcome = startAnalysis(game, ms, ranks, error);
        if (outcome != Outcome::Done) {
            sendError(res, outcomeStatus(outcome), error);
            return;
        }
        sendJson(res, analysisJson());
    });
    route("GET", "/api/analysis",
          [](const BoardRequest&, BoardResponse& res) { sendJson(res, analysisJson()); });
    route("POST", "/api/analysis/stop", [](const BoardRequest&, BoardResponse& res) {
        stopAnalysis();
        sendJson(res, analysisJson());
    });
    route("POST", "/api/analysis/save", [](const BoardRequest& req, BoardResponse& res) {
        Json body;
        Position game;
        SgfGame record;
        int setup = 0;
        std::vector<std::string> comments;
        if (!jsonBody(req, res, body) || !jsonPosition(body, res, game) ||
            !jsonRoot(body, res, record) ||
            !jsonStrings(body, res, "comments", game.moves.size() + 1, comments))
            return;
        setup = static_cast<int>(game.setup);
        std::string error = positionProblem(game, true);
        const auto findings = body.find("findings");
        if (error.empty() && (findings == body.end() || !findings->is_array() ||
                              findings->size() > game.moves.size() + 1))
            error = "Member findings must list at most one finding per position.";
        if (!error.empty()) {
            sendError(res, 400, error);
            return;
        }
        record.size = game.size;
        record.rule = game.rule;
        setUpRecord(record, game.moves, static_cast<size_t>(setup));
        if (record.comment.empty())
            record.comment = "analysed by Quorvanta: the score (Black's side) and best next move "
                             "of each position";
        comments.resize(game.moves.size() + 1);
        for (size_t k = 0; k < findings->size(); ++k) {
            const Json& item = (*findings)[k];
            Finding finding;
            if (!item.is_object()) {
                sendError(res, 400, "Each finding must be a JSON object.");
                return;
            }
            // A search that gave no score has score null; a drawn position scores 0.
            const auto score = item.find("score");
            finding.scored = score == item.end() || !score->is_null();
            const auto draw = item.find("draw");
            finding.draw =
                finding.scored && draw != item.end() && draw->is_boolean() && draw->get<bool>();
            if ((finding.scored && !jsonInt(item, res, "score", -10000, 10000, finding.score)) ||
                !jsonInt(item, res, "depth", 0, 999, finding.depth, 0) ||
                !jsonInt(item, res, "five", -999, 999, finding.five, 0))
                return;
            const auto best = item.find("best");
            if (best != item.end() && !best->is_null()) {
                std::vector<Point> point;
                if (!jsonPoints(Json{{"best", Json::array({*best})}}, res, "best", game.size,
                                point))
                    return;
                finding.best = point.front();
            }
            if (finding.draw && finding.score != 0) {
                sendError(res, 400, "A drawn finding scores 0.");
                return;
            }
            const auto searched = item.find("searched");
            finding.searched =
                searched == item.end() || !searched->is_boolean() || searched->get<bool>();
            // The finding follows the node's own comment, in place of an older one.
            if (k < static_cast<size_t>(setup)) continue;
            std::string& comment = comments[k];
            Finding old;
            const size_t cut = comment.rfind("\n\n");
            if (findingFromComment(comment, game.size, old))
                comment.erase(cut == std::string::npos ? 0 : cut);
            comment += (comment.empty() ? "" : "\n\n") + findingComment(finding, game.size);
        }
        record.nodeComments.assign(comments.begin() + setup, comments.end());
        // A record's branches go with its analysis: the tree is saved whole,
        // the findings in the comments of the line that was analysed.
        const auto tree = body.find("tree");
        if (tree != body.end()) {
            Position start{game.size, game.rule, {}, game.setup};
            start.moves.assign(game.moves.begin(), game.moves.begin() + setup);
            if (!jsonTree(*tree, start, record, error) ||
                !commentLine(record, game.moves, static_cast<size_t>(setup), comments, error)) {
                sendError(res, 400, error);
                return;
            }
        }
        JudgeBoard board;
        clearBoard(board, game.size, game.rule);
        for (size_t k = 0; k < game.moves.size(); ++k)
            placeStone(board, game.moves[k].x, game.moves[k].y, k % 2 == 0 ? 1 : 2);
        const bool five =
            !game.moves.empty() && makesWin(board, game.moves.back().x, game.moves.back().y);
        if (five) record.result = sgfResult(game.moves.size() % 2 == 1 ? 1 : 2);
        sendSaved(res, sgfText(record));
    });
    route("POST", "/api/records", [](const BoardRequest& req, BoardResponse& res) {
        SgfGame record;
        if (recordFromBody(req, res, record)) sendSaved(res, sgfText(record));
    });
    route("POST", "/api/setup", [](const BoardRequest& req, BoardResponse& res) {
        Json body;
        int size = 0, rule = 0, turnMs = 0, you = 0, toMove = 0;
        std::vector<Point> black, white;
        if (!jsonBody(req, res, body) || !jsonInt(body, res, "size", 5, 20, size) ||
            !jsonInt(body, res, "rule", 0, 2, rule) ||
            !jsonInt(body, res, "turnMs", 100, 60000, turnMs) ||
            !jsonInt(body, res, "you", 1, 2, you) || !jsonInt(body, res, "toMove", 1, 2, toMove) ||
            !jsonPoints(body, res, "black", size, black) ||
            !jsonPoints(body, res, "white", size, white))
            return;
        std::vector<Point> moves;
        std::string error = setupProblem(size, rule, toMove, black, white, moves);
        if (!error.empty()) {
            sendError(res, 400, error);
            return;
        }
        int threads = 0;
        if (!jsonInt(body, res, "threads", 1, EngineThreads, threads, EngineThreads)) return;
        sendOutcome(res, newGame(GameSetup{size, rule, turnMs, you, threads}, moves, error), error);
    });
    route("POST", "/api/new", [](const BoardRequest& req, BoardResponse& res) {
        long size, rule, turnMs;
        if (!intParam(req, res, "size", 5, 20, size) || !intParam(req, res, "rule", 0, 2, rule) ||
            !intParam(req, res, "turnMs", 100, 60000, turnMs))
            return;
        const std::string first = req.param("first");
        if (first != "you" && first != "engine") {
            sendError(res, 400, "Parameter first must be \"you\" or \"engine\".");
            return;
        }
        // Up to the server's --threads; without the parameter, all of them.
        long threads = EngineThreads;
        if (req.hasParam("threads") && !intParam(req, res, "threads", 1, EngineThreads, threads))
            return;
        // The free opening unless swap2 is asked for; with swap2 "first" is
        // the one who places the first three stones.
        const std::string opening = req.hasParam("opening") ? req.param("opening") : "free";
        if (opening != "free" && opening != "swap2") {
            sendError(res, 400, "Parameter opening must be \"free\" or \"swap2\".");
            return;
        }
        if (opening == "swap2" && rule == 2) {
            sendError(res, 400,
                      "Swap2 is played under free style and exactly five; Renju keeps the free "
                      "opening.");
            return;
        }
        std::string error;
        sendOutcome(res,
                    newGame(GameSetup{static_cast<int>(size), static_cast<int>(rule),
                                      static_cast<int>(turnMs), first == "you" ? 1 : 2,
                                      static_cast<int>(threads), opening == "swap2"},
                            {}, error),
                    error);
    });
    route("POST", "/api/move", [](const BoardRequest& req, BoardResponse& res) {
        long x, y;
        if (!intParam(req, res, "x", 0, 19, x) || !intParam(req, res, "y", 0, 19, y)) return;
        std::string error;
        sendOutcome(res, playerMove(static_cast<int>(x), static_cast<int>(y), error), error);
    });
    route("POST", "/api/swap2", [](const BoardRequest& req, BoardResponse& res) {
        Json body;
        if (!jsonBody(req, res, body)) return;
        const auto swap = body.find("swap");
        const bool swapping = swap != body.end() && swap->is_boolean() && swap->get<bool>();
        std::vector<Point> stones;
        if (body.contains("stones")) {
            int size = 0;
            {
                std::lock_guard<std::mutex> lock(BoardLock);
                size = Game.size;
            }
            if (!jsonPoints(body, res, "stones", size, stones)) return;
        }
        // Exactly one of the two: a swap, or the stones placed.
        if (swapping == !stones.empty()) {
            sendError(res, 400,
                      swapping ? "Swap, or place stones: not both."
                               : "Send {\"swap\": true} or {\"stones\": [[x, y], ...]}.");
            return;
        }
        std::string error;
        sendOutcome(res, swap2Decision(swapping, stones, error), error);
    });
    route("POST", "/api/takeback", [](const BoardRequest&, BoardResponse& res) {
        std::string error;
        sendOutcome(res, takeBack(error), error);
    });
    // The record shown, as the page holds it (the body of POST /api/records),
    // as SGF text to download, not saved.
    route("POST", "/api/record.sgf", [](const BoardRequest& req, BoardResponse& res) {
        SgfGame record;
        if (recordFromBody(req, res, record))
            res.setContent(sgfText(record), "application/x-go-sgf");
    });
    // A saved game's file as it is, or every saved game as one SGF
    // collection, newest first, to keep elsewhere.
    route("GET", "/api/export", [](const BoardRequest&, BoardResponse& res) {
        std::string all;
        for (const std::string& name : recordNames(RecordsFolder)) {
            std::string text;
            if (readFile(RecordsFolder + "/" + name, text))
                all += text + (text.empty() || text.back() != '\n' ? "\n" : "");
        }
        res.setHeader("Content-Disposition", "attachment; filename=\"quorvanta-games.sgf\"");
        res.setContent(all, "application/x-go-sgf");
    });
    route("GET", "/api/export/*", [](const BoardRequest& req, BoardResponse& res) {
        const std::string name = req.matches[1];
        const std::vector<std::string> names = recordNames(RecordsFolder);
        std::string text;
        if (!validRecordName(name) || std::find(names.begin(), names.end(), name) == names.end() ||
            !readFile(RecordsFolder + "/" + name, text)) {
            sendError(res, 404, "There is no record " + name + ".");
            return;
        }
        res.setHeader("Content-Disposition", "attachment; filename=\"" + name + "\"");
        res.setContent(text, "application/x-go-sgf");
    });
    route("POST", "/api/delete/*", [](const BoardRequest& req, BoardResponse& res) {
        const std::string name = req.matches[1];
        const std::vector<std::string> names = recordNames(RecordsFolder);
        if (!validRecordName(name) || std::find(names.begin(), names.end(), name) == names.end() ||
            unlink((RecordsFolder + "/" + name).c_str()) != 0) {
            sendError(res, 404, "There is no record " + name + ".");
            return;
        }
        sendJson(res, Json{{"deleted", name}});
    });
    // An SGF file's games (its bytes, one game or a collection such as
    // Download all writes) saved one by one, each read first as every save
    // is, until the folder is full: the names saved, and why any was not.
    route("POST", "/api/import", [](const BoardRequest& req, BoardResponse& res) {
        std::vector<std::string> texts;
        std::string error;
        if (!sgfGameTexts(req.body, texts, error)) {
            sendError(res, 400, "This SGF file cannot be read: " + error);
            return;
        }
        Json saved = Json::array();
        Json refused = Json::array();
        for (size_t k = 0; k < texts.size(); ++k) {
            SgfGame game;
            int status = 200;
            std::string name;
            if (parseSgf(texts[k], game, error))
                name = saveOnce(RecordsFolder, sgfText(game), status, error);
            if (name.empty())
                refused.push_back({{"game", k + 1}, {"error", error}});
            else
                saved.push_back(name);
        }
        sendJson(res, Json{{"saved", saved}, {"refused", refused}});
    });
    route("GET", "/api/game.sgf", [](const BoardRequest&, BoardResponse& res) {
        res.setHeader("Content-Disposition", "attachment; filename=\"quorvanta-game.sgf\"");
        res.setContent(gameSgf(), "application/x-go-sgf");
    });
    route("POST", "/api/save", [](const BoardRequest&, BoardResponse& res) {
        std::string text;
        if (!savableGame(text)) {
            sendError(res, 400, "There is no game to save yet.");
            return;
        }
        sendSaved(res, text);
    });
    route("GET", "/api/records", [](const BoardRequest&, BoardResponse& res) {
        sendJson(res, Json{{"records", recordNames(RecordsFolder)}});
    });
    route("GET", "/api/records/*", [](const BoardRequest& req, BoardResponse& res) {
        const std::string name = req.matches[1];
        if (!validRecordName(name)) {
            sendError(res, 400,
                      "A record name is letters, digits, '-', '_' and '.', ending in "
                      ".sgf.");
            return;
        }
        const std::vector<std::string> names = recordNames(RecordsFolder);
        std::string text;
        if (std::find(names.begin(), names.end(), name) == names.end() ||
            !readFile(RecordsFolder + "/" + name, text)) {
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
    // An SGF file, as its bytes: its first game, or the one of /api/sgf/N
    // (from 1); a file of several games lists them all, so that the player
    // can choose another.
    auto readSgfFile = [](const BoardRequest& req, BoardResponse& res) {
        std::vector<std::string> texts;
        std::string error;
        if (!sgfGameTexts(req.body, texts, error)) {
            sendError(res, 400, "This SGF record cannot be read: " + error);
            return;
        }
        long chosen = 1;
        if (req.matches.size() > 1 &&
            !parseNumber(req.matches[1], 1, static_cast<long>(texts.size()), chosen)) {
            sendError(res, 404,
                      "The file holds " + std::to_string(texts.size()) +
                          " games: there is no game " + req.matches[1] + ".");
            return;
        }
        SgfGame game;
        if (!parseSgf(texts[static_cast<size_t>(chosen - 1)], game, error)) {
            sendError(res, 400,
                      (texts.size() > 1 ? "Game " + std::to_string(chosen) + " of this file"
                                        : std::string("This SGF record")) +
                          " cannot be read: " + error);
            return;
        }
        Json json = recordJson(game);
        if (texts.size() > 1) {
            Json games = Json::array();
            for (const std::string& text : texts) {
                SgfGame listed;
                std::string problem;
                if (!parseSgf(text, listed, problem)) {
                    games.push_back({{"error", problem}});
                    continue;
                }
                games.push_back({{"black", listed.blackName},
                                 {"white", listed.whiteName},
                                 {"result", listed.result},
                                 {"date", listed.date},
                                 {"size", listed.size},
                                 {"moves", listed.moves.size()}});
            }
            json["games"] = games;
            json["game"] = chosen;
        }
        sendJson(res, json);
    };
    route("POST", "/api/sgf", readSgfFile);
    route("POST", "/api/sgf/*", readSgfFile);
    return routes;
}

} // namespace

void sendError(BoardResponse& res, int status, const std::string& message) {
    res.status = status;
    sendJson(res, Json{{"error", message}});
}

void answerBoardRequest(BoardRequest& req, BoardResponse& res) {
    static const std::vector<BoardRoute> routes = makeRoutes();
    // HEAD is answered as GET; the transport sends no body with it.
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    std::vector<std::string> allowed;
    for (const BoardRoute& route : routes) {
        std::vector<std::string> matches;
        if (!routeMatches(route.path, req.path, matches)) continue;
        if (method == route.method) {
            req.matches = std::move(matches);
            route.handler(req, res);
            return;
        }
        allowed.push_back(route.method);
    }
    if (allowed.empty()) {
        sendError(res, 404, "HTTP 404");
        return;
    }
    std::string allow;
    for (const char* name : {"GET", "HEAD", "POST"})
        if (std::find(allowed.begin(), allowed.end(), name == std::string("HEAD") ? "GET" : name) !=
            allowed.end())
            allow += (allow.empty() ? "" : ", ") + std::string(name);
    res.setHeader("Allow", allow);
    sendError(res, 405, "HTTP 405: " + req.path + " takes " + allow + ".");
}
