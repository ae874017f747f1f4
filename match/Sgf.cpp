#include "Sgf.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

const char* const RuleNames[3] = {"freestyle", "exactfive", "renju"};

// SGF text values escape ']' and '\' with a backslash.
std::string escaped(const std::string& value) {
    std::string text;
    for (char ch : value) {
        if (ch == ']' || ch == '\\') text += '\\';
        text += ch;
    }
    return text;
}

char coordinateLetter(int v) {
    return static_cast<char>('a' + v);
}

struct SgfProperty {
    std::string name;
    std::vector<std::string> values;
};

// Reads one property value after its '['; returns false at an unclosed value.
bool readValue(const std::string& text, size_t& at, std::string& value) {
    value.clear();
    for (; at < text.size(); ++at) {
        char ch = text[at];
        if (ch == '\\' && at + 1 < text.size()) {
            value += text[++at];
        } else if (ch == ']') {
            ++at;
            return true;
        } else {
            value += ch;
        }
    }
    return false;
}

bool isSpace(char ch) {
    return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t';
}

void skipSpace(const std::string& text, size_t& at) {
    while (at < text.size() && isSpace(text[at]))
        ++at;
}

// Reads the properties of one node after its ';'.
bool readNode(const std::string& text, size_t& at, std::vector<SgfProperty>& node,
              std::string& error) {
    node.clear();
    for (;;) {
        skipSpace(text, at);
        if (at >= text.size() || text[at] < 'A' || text[at] > 'Z') return true;
        SgfProperty property;
        while (at < text.size() && text[at] >= 'A' && text[at] <= 'Z')
            property.name += text[at++];
        skipSpace(text, at);
        while (at < text.size() && text[at] == '[') {
            ++at;
            std::string value;
            if (!readValue(text, at, value)) {
                error = "unclosed value of " + property.name;
                return false;
            }
            property.values.push_back(value);
            skipSpace(text, at);
        }
        if (property.values.empty()) {
            error = "property " + property.name + " has no value";
            return false;
        }
        node.push_back(property);
    }
}

bool parseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 3) return false;
    value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + (ch - '0');
    }
    return value >= low && value <= high;
}

} // namespace

std::string sgfText(const SgfGame& game) {
    std::string text = "(;FF[4]GM[4]CA[UTF-8]AP[Quorvanta]SZ[" + std::to_string(game.size) + "]";
    if (game.rule >= 0 && game.rule <= 2) text += "RU[" + std::string(RuleNames[game.rule]) + "]";
    if (!game.blackName.empty()) text += "PB[" + escaped(game.blackName) + "]";
    if (!game.whiteName.empty()) text += "PW[" + escaped(game.whiteName) + "]";
    if (!game.date.empty()) text += "DT[" + escaped(game.date) + "]";
    text += "RE[" + escaped(game.result.empty() ? "?" : game.result) + "]";
    if (!game.comment.empty()) text += "GC[" + escaped(game.comment) + "]";
    auto nodeComment = [&game](size_t node) {
        return node < game.nodeComments.size() && !game.nodeComments[node].empty()
                   ? "C[" + escaped(game.nodeComments[node]) + "]"
                   : std::string();
    };
    text += nodeComment(0) + "\n";
    for (size_t k = 0; k < game.moves.size(); ++k) {
        const Point p = game.moves[k];
        text += k % 2 == 0 ? ";B[" : ";W[";
        text += coordinateLetter(p.x);
        text += coordinateLetter(p.y);
        text += "]";
        const std::string comment = nodeComment(k + 1);
        text += comment;
        if ((k % 10 == 9 || !comment.empty()) && k + 1 < game.moves.size()) text += "\n";
    }
    return text + ")\n";
}

bool parseSgf(const std::string& text, SgfGame& game, std::string& error) {
    game = SgfGame{};
    game.result = "?";
    size_t at = 0;
    skipSpace(text, at);
    if (at >= text.size() || text[at] != '(') {
        error = "not an SGF record: it must begin with \"(;\"";
        return false;
    }
    if (text.size() > MaxSgfBytes) {
        error = "the record is longer than " + std::to_string(MaxSgfBytes) + " bytes";
        return false;
    }
    ++at;
    bool first = true;
    bool sizeGiven = false;
    int depth = 1;
    std::vector<SgfProperty> node;
    JudgeBoard board;
    for (;;) {
        skipSpace(text, at);
        if (at >= text.size()) {
            error = "the record ends inside the game tree";
            return false;
        }
        const char ch = text[at];
        if (ch == ')') break;
        if (ch == '(') {
            // The main line goes on in the first variation that follows.
            ++at;
            if (first) {
                error = "the record holds no root node";
                return false;
            }
            if (++depth > MaxSgfDepth) {
                error = "variations are nested deeper than " + std::to_string(MaxSgfDepth);
                return false;
            }
            continue;
        }
        if (ch != ';') {
            error = std::string("unexpected character '") + ch + "'";
            return false;
        }
        ++at;
        if (!readNode(text, at, node, error)) return false;
        const std::string* comment = nullptr;
        const size_t movesBefore = game.moves.size();
        for (const SgfProperty& property : node) {
            const std::string& value = property.values.front();
            if (first && property.name == "GM" && value != "4") {
                error = "not a Gomoku record (GM[" + value + "])";
                return false;
            } else if (property.name == "SZ") {
                // The board is laid out at the first move: a size may come
                // only once, in the root node, before any stone.
                if (!first || sizeGiven || !game.moves.empty()) {
                    error = "board size SZ[" + value + "] " +
                            (!game.moves.empty() ? "comes after the first move"
                             : sizeGiven         ? "is given twice"
                                                 : "is outside the root node");
                    return false;
                }
                if (!parseNumber(value, 5, 20, game.size)) {
                    error = "board size SZ[" + value + "] is not 5 to 20";
                    return false;
                }
                sizeGiven = true;
            } else if (first && property.name == "RU") {
                for (int r = 0; r < 3; ++r)
                    if (value == RuleNames[r]) game.rule = r;
            } else if (first && property.name == "RE") {
                game.result = value;
            } else if (first && property.name == "PB") {
                game.blackName = value;
            } else if (first && property.name == "PW") {
                game.whiteName = value;
            } else if (first && property.name == "DT") {
                game.date = value;
            } else if (first && property.name == "GC") {
                game.comment = value;
            } else if (property.name == "C") {
                comment = &value;
            } else if (property.name == "B" || property.name == "W") {
                if (board.size == 0) clearBoard(board, game.size, game.rule);
                const int colour = property.name == "B" ? 1 : 2;
                const int number = static_cast<int>(game.moves.size()) + 1;
                const std::string where = "move " + std::to_string(number);
                if (colour != (game.moves.size() % 2 == 0 ? 1 : 2)) {
                    error = where + " is " + property.name + " but " +
                            (colour == 1 ? "white" : "black") + " is to play";
                    return false;
                }
                if (value.size() != 2) {
                    error = where + " " + property.name + "[" + value +
                            "] is not two coordinate letters";
                    return false;
                }
                const Point p{value[0] - 'a', value[1] - 'a'};
                if (p.x < 0 || p.y < 0 || p.x >= game.size || p.y >= game.size) {
                    error = where + " " + property.name + "[" + value + "] is off the board";
                    return false;
                }
                if (!isFreePoint(board, p.x, p.y)) {
                    error = where + " " + property.name + "[" + value + "] is on an occupied point";
                    return false;
                }
                placeStone(board, p.x, p.y, colour);
                game.moves.push_back(p);
            }
        }
        // A comment belongs to the root or to the node's move; other nodes'
        // comments have no place in the record.
        if (comment != nullptr && (first || game.moves.size() != movesBefore)) {
            game.nodeComments.resize(game.moves.size() + 1);
            game.nodeComments[game.moves.size()] = *comment;
        }
        first = false;
    }
    // The main line ends at the first ')'; later variations are not played.
    return true;
}

std::string sgfResult(int winner) {
    return winner == 1 ? "B+" : winner == 2 ? "W+" : "0";
}

bool writeSgfRecord(const std::string& target, int number, const SgfGame& game,
                    std::string& error) {
    struct stat info {};
    const bool directory = stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    std::string path = target;
    if (directory) {
        char name[32];
        std::snprintf(name, sizeof name, "game-%04d.sgf", number);
        path += (path.back() == '/' ? "" : "/") + std::string(name);
    }
    FILE* file = std::fopen(path.c_str(), directory ? "w" : "a");
    if (file == nullptr) {
        error = "cannot write " + path;
        return false;
    }
    const std::string text = sgfText(game);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) error = "cannot write " + path;
    return written && closed;
}
