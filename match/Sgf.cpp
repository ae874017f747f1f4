/*
 * Turns SGF text into a game tree and back, splits a collection into its games, and converts board
 * marks to and from properties. Reading has two stages: readTree checks the syntax and builds raw
 * nodes, then parseSgf walks them depth first, replaying the moves on one JudgeBoard so that
 * colours, points and set-up are judged in the position where they occur. Stones are taken off
 * again as the walk leaves a branch. Writing goes through sgfText, which prefers the tree and
 * falls back to the flat move list. Failures while reading are returned as false with a reason in
 * error.
 */
#include "Sgf.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Indexed by the rule number, and used both to write RU and to recognise it. Rule 4 has no entry,
// so sgfText checks the range before it indexes.
const char* const RuleNames[3] = {"freestyle", "exactfive", "renju"};

// The most nodes a record may hold: a bound on the memory a hostile record
// of many empty nodes takes, far above any game with its variations.
constexpr size_t MaxSgfNodes = 100000;

// SGF text values escape ']' and '\' with a backslash.
std::string escaped(const std::string& value) {
    // The text a]b\c becomes a\]b\\c. readValue drops the backslash and keeps the character after
    // it, so a written value reads back unchanged.
    std::string text;
    for (char ch : value) {
        if (ch == ']' || ch == '\\') text += '\\';
        text += ch;
    }
    return text;
}

// Both letters count from the top left, so the centre of 15 lines, (7, 7), is "hh", where
// pointName gives "h8".
std::string pointValue(Point p) {
    return std::string{static_cast<char>('a' + p.x), static_cast<char>('a' + p.y)};
}

std::string colourName(int colour) {
    return colour == 1 ? "Black" : "White";
}

// Reads one property value after its '['; returns false at an unclosed value
// or one longer than MaxSgfValueBytes, with the reason.
bool readValue(const std::string& text, size_t& at, std::string& value, std::string& error) {
    // On success at stands just after the closing bracket, where readNode looks for a further
    // value.
    value.clear();
    for (; at < text.size(); ++at) {
        char ch = text[at];
        // The character after a backslash is taken as it is, even a ']'. A backslash that ends the
        // text has nothing to escape: it is kept as an ordinary character and the value is then
        // reported as unclosed.
        if (ch == '\\' && at + 1 < text.size()) {
            value += text[++at];
        } else if (ch == ']') {
            ++at;
            return true;
        } else {
            value += ch;
        }
        // Tested after each added character, so a value of exactly MaxSgfValueBytes passes and a
        // longer one is dropped one byte past the limit.
        if (value.size() > MaxSgfValueBytes) {
            error = "a value is longer than " + std::to_string(MaxSgfValueBytes) + " bytes";
            return false;
        }
    }
    error = "unclosed value";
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
        // The node ends at the first character that is not a capital letter. It is left unread for
        // readTree, which decides whether it is ';', a parenthesis or an error. A node with no
        // properties is valid.
        if (at >= text.size() || text[at] < 'A' || text[at] > 'Z') return true;
        SgfProperty property;
        // A name stops at 16 letters. A seventeenth capital then stands where '[' is expected, so
        // the property is refused below as having no value.
        while (at < text.size() && text[at] >= 'A' && text[at] <= 'Z' && property.name.size() < 16)
            property.name += text[at++];
        skipSpace(text, at);
        // One property may hold several values, with white space between them: AB[hh][gg] becomes
        // a single property with two values.
        while (at < text.size() && text[at] == '[') {
            ++at;
            std::string value;
            if (!readValue(text, at, value, error)) {
                error += " of " + property.name;
                return false;
            }
            property.values.push_back(value);
            skipSpace(text, at);
        }
        // This keeps the rule that a property read from text has at least one value, on which the
        // later calls of values.front() rely.
        if (property.values.empty()) {
            error = "property " + property.name + " has no value";
            return false;
        }
        node.push_back(property);
    }
}

// Accepts digits alone, at most three, so the value cannot pass 999 and overflow. "019" gives 19.
// value may already be changed when the range test fails, so it counts only after true.
bool parseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 3) return false;
    value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + (ch - '0');
    }
    return value >= low && value <= high;
}

// A node as written, before it is judged.
struct RawNode {
    std::vector<SgfProperty> properties;
    // Indexes into the raw vector, not pointers, because the vector moves its nodes as it grows.
    // They keep the written order, which makes the first child the main line.
    std::vector<int> children;
};

// Reads the first game tree of text from `at` into raw nodes, raw[0] its
// root; at ends after the tree.
bool readTree(const std::string& text, std::vector<RawNode>& raw, std::string& error, size_t& at) {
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
    // A stack in place of recursion. In (;a(;b)(;c)) the second '(' pushes node 0, b becomes its
    // child, and ')' makes node 0 current again, so c becomes its second child. The last ')' finds
    // the stack empty and ends the tree.
    std::vector<int> opened; // the node each open variation follows
    // The node that the next ';' will follow; -1 until the root has been read.
    int current = -1;
    for (;;) {
        skipSpace(text, at);
        if (at >= text.size()) {
            error = "the record ends inside the game tree";
            return false;
        }
        const char ch = text[at++];
        if (ch == '(') {
            if (current < 0) {
                error = "the record holds no root node";
                return false;
            }
            // The tree's own parenthesis is a level too but is not on the stack, hence the + 1.
            if (static_cast<int>(opened.size()) + 1 >= MaxSgfDepth) {
                error = "variations are nested deeper than " + std::to_string(MaxSgfDepth);
                return false;
            }
            opened.push_back(current);
        } else if (ch == ')') {
            if (current < 0) {
                error = "the record holds no root node";
                return false;
            }
            // The first game tree ends here; the rest of a collection is not read.
            if (opened.empty()) return true;
            current = opened.back();
            opened.pop_back();
        } else if (ch == ';') {
            if (current < 0 && !raw.empty()) {
                error = "the record holds two roots";
                return false;
            }
            if (raw.size() >= MaxSgfNodes) {
                error = "the record holds more than " + std::to_string(MaxSgfNodes) + " nodes";
                return false;
            }
            RawNode node;
            if (!readNode(text, at, node.properties, error)) return false;
            raw.push_back(std::move(node));
            const int index = static_cast<int>(raw.size()) - 1;
            // Linked through the index after the push, since growing the vector may have moved the
            // parent.
            if (current >= 0) raw[current].children.push_back(index);
            current = index;
        } else {
            error = std::string("unexpected character '") + ch + "'";
            return false;
        }
    }
}

// For a caller that wants the first game alone: text after its closing parenthesis is not looked
// at.
bool readTree(const std::string& text, std::vector<RawNode>& raw, std::string& error) {
    size_t at = 0;
    return readTree(text, raw, error, at);
}

// Whether a CA[] value names Latin-1 (ISO-8859-1), in any of its usual spellings.
bool namesLatin1(std::string value) {
    // Case and separators are dropped, so "ISO-8859-1" and "iso_8859-1" both fold to "iso88591".
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    std::string name;
    for (char ch : value)
        if (ch != '-' && ch != '_' && ch != ' ')
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name == "iso88591" || name == "latin1" || name == "l1" || name == "isolatin1";
}

// Latin-1 bytes equal their Unicode code points, so two bytes of UTF-8 are enough. For 0xE9 the
// first is 0xC0 | 3 = 0xC3 and the second 0x80 | 0x29 = 0xA9. A value can double in length here,
// after readValue has checked its limit.
std::string latin1ToUtf8(const std::string& text) {
    std::string utf8;
    for (char ch : text) {
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            utf8 += ch;
        } else {
            utf8 += static_cast<char>(0xc0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3f));
        }
    }
    return utf8;
}

// These describe a position rather than a move. readRoot applies them, and mergeProperties refuses
// them in later nodes.
bool isSetupProperty(const std::string& name) {
    return name == "AB" || name == "AW" || name == "AE" || name == "PL";
}

// Reads a point value of a board of `size` lines; false with the reason.
bool readPoint(const std::string& what, const std::string& value, int size, Point& p,
               std::string& error) {
    // An empty value is refused here as well, so a move without a point does not pass.
    if (value.size() != 2) {
        error = what + "[" + value + "] is not two coordinate letters";
        return false;
    }
    // Capital letters come out negative ('A' - 'a' is -32) and are refused as off the board.
    // Callers index the cells with the point, so they must do so only after true.
    p = Point{value[0] - 'a', value[1] - 'a'};
    if (p.x < 0 || p.y < 0 || p.x >= size || p.y >= size) {
        error = what + "[" + value + "] is off the board";
        return false;
    }
    return true;
}

// Reads the root: the game's own properties, then its set-up stones, which
// need the size. A move in the root is returned in rootMove.
bool readRoot(const std::vector<SgfProperty>& root, SgfGame& game, JudgeBoard& board,
              bool& playerGiven, SgfProperty& rootMove, std::string& error) {
    // The root is read in two passes because its properties may come in any order. AB[hh]SZ[15] is
    // accepted: the first pass finds the size and the second places the stones on a board of that
    // size. Only a move written before SZ is refused.
    bool sizeGiven = false;
    bool moveSeen = false;
    for (const SgfProperty& property : root) {
        // Only the first value counts in this pass; readNode made sure there is one.
        const std::string& value = property.values.front();
        const std::string& name = property.name;
        if (name == "B" || name == "W") {
            moveSeen = true;
        } else if (name == "GM") {
            if (value != "4") {
                error = "not a Gomoku record (GM[" + value + "])";
                return false;
            }
        } else if (name == "SZ") {
            if (sizeGiven || moveSeen) {
                error = "board size SZ[" + value + "] " +
                        (moveSeen ? "comes after the first move" : "is given twice");
                return false;
            }
            // A size of two numbers such as "19:15" fails the digit test or the length limit.
            // Without any SZ the game keeps the default size of SgfGame.
            if (!parseNumber(value, 5, 20, game.size)) {
                error = "board size SZ[" + value + "] is not 5 to 20";
                return false;
            }
            sizeGiven = true;
        } else if (name == "RU") {
            // The name must match exactly; an unknown one leaves the rule as it was instead of
            // failing the record.
            for (int r = 0; r < 3; ++r)
                if (value == RuleNames[r]) game.rule = r;
        } else if (name == "RE") {
            game.result = value;
        } else if (name == "PB") {
            game.blackName = value;
        } else if (name == "PW") {
            game.whiteName = value;
        } else if (name == "DT") {
            game.date = value;
        } else if (name == "GC") {
            game.comment = value;
        } else if (name == "C") {
            // tree[0] must exist by now; parseSgf adds it before this call.
            game.tree[0].comment = value;
        } else if (!isSetupProperty(name) && name != "FF" && name != "CA" && name != "AP") {
            game.rootProperties.push_back(property);
        }
    }
    // Size and rule are final from here on, which the point checks and the win test below both
    // need.
    clearBoard(board, game.size, game.rule);
    int player = 0;
    for (const SgfProperty& property : root) {
        const std::string& name = property.name;
        if (name == "B" || name == "W") {
            if (!rootMove.name.empty()) {
                error = "the root holds two moves";
                return false;
            }
            rootMove = property;
        } else if (name == "PL") {
            const std::string& value = property.values.front();
            if (value != "B" && value != "W") {
                error = "PL[" + value + "] is neither B nor W";
                return false;
            }
            player = value == "B" ? 1 : 2;
        } else if (name == "AB" || name == "AW" || name == "AE") {
            for (const std::string& value : property.values) {
                Point p;
                // A compressed rectangle such as "aa:cc" has five characters and is refused here;
                // set-up points must be listed one by one.
                if (!readPoint(name, value, game.size, p, error)) return false;
                const size_t cell = static_cast<size_t>(p.x + game.size * p.y);
                // Properties act in written order: AB[hh]AE[hh] leaves the point empty, while
                // AE[hh]AB[hh] leaves a stone. Clearing an empty point changes nothing.
                if (name == "AE") {
                    // The stones keep the order they were written in.
                    if (board.cells[cell] != 0) {
                        // The colour on the board tells which list holds the stone. Cell and list
                        // are always changed together, so find_if finds it; erase on the end
                        // iterator would be undefined.
                        std::vector<Point>& stones =
                            board.cells[cell] == 1 ? game.setupBlack : game.setupWhite;
                        stones.erase(std::find_if(stones.begin(), stones.end(), [p](Point q) {
                            return q.x == p.x && q.y == p.y;
                        }));
                        --board.stones;
                    }
                    board.cells[cell] = 0;
                } else if (!placeStone(board, p.x, p.y, name == "AB" ? 1 : 2)) {
                    error = name + "[" + value + "] is on an occupied point";
                    return false;
                } else {
                    (name == "AB" ? game.setupBlack : game.setupWhite).push_back(p);
                }
            }
        }
    }
    // Tested once the whole set-up stands, because an AE may still break a line that an earlier AB
    // made. The game's rule decides, so a black six passes under exactfive.
    for (int colour = 1; colour <= 2; ++colour)
        for (const Point& p : colour == 1 ? game.setupBlack : game.setupWhite)
            if (makesWin(board, p.x, p.y)) {
                error = "the set-up stones already hold five in a row";
                return false;
            }
    const size_t b = game.setupBlack.size();
    const size_t w = game.setupWhite.size();
    const std::string counts =
        "the set-up has " + std::to_string(b) + " black and " + std::to_string(w) + " white stones";
    const char* const why = ": the board shows positions a game from the empty board reaches, "
                            "where Black begins and the players take turns";
    // Adding to w avoids b - w, which would wrap round in unsigned arithmetic when white has more
    // stones.
    if (b != w && b != w + 1) {
        error = counts + why;
        return false;
    }
    // Equal counts mean Black moves next; 3 black against 2 white mean White does. PL can confirm
    // this but not change it.
    game.firstColour = b == w ? 1 : 2;
    if (player != 0 && player != game.firstColour) {
        error = counts + " and PL[" + (player == 1 ? "B" : "W") + "] gives " + colourName(player) +
                " the move" + why;
        return false;
    }
    // Used by addMove to choose the wording of its error, not to decide whose turn it is.
    playerGiven = player != 0;
    return true;
}

// Judges and keeps one move node below `parent`; the board holds the
// position before it.
bool addMove(SgfGame& game, int parent, const SgfProperty& property, bool playerGiven,
             JudgeBoard& board, int depth, std::string& error) {
    const int colour = property.name == "B" ? 1 : 2;
    const std::string where = "move " + std::to_string(depth);
    // Node 0 is the starting position and has no mover, so its children take firstColour.
    // Elsewhere 3 - colour swaps 1 and 2.
    const int expected = parent == 0 ? game.firstColour : 3 - game.tree[parent].colour;
    if (colour != expected) {
        const bool setUp = !game.setupBlack.empty() || !game.setupWhite.empty();
        if (parent == 0 && playerGiven)
            error = std::string("PL[") + (expected == 1 ? "B" : "W") + "] gives " +
                    colourName(expected) + " the first move but move 1 is " + property.name;
        else if (parent == 0 && setUp)
            error = "the set-up has " + std::to_string(game.setupBlack.size()) + " black and " +
                    std::to_string(game.setupWhite.size()) + " white stones and " +
                    colourName(colour) +
                    " moves first: the board shows positions a game from the empty board "
                    "reaches, where Black begins and the players take turns";
        else
            error = where + " is " + property.name + " but " + (colour == 1 ? "white" : "black") +
                    " is to play";
        return false;
    }
    Point p;
    if (!readPoint(where + " " + property.name, property.values.front(), game.size, p, error))
        return false;
    // The stone stays on the board for the moves below this one; parseSgf removes it when it
    // leaves the branch. No win is tested, so a record may continue after a five.
    if (!placeStone(board, p.x, p.y, colour)) {
        error = where + " " + property.name + "[" + property.values.front() +
                "] is on an occupied point";
        return false;
    }
    SgfNode node;
    node.move = p;
    node.colour = colour;
    game.tree.push_back(node);
    // tree[parent] is looked up again after the push, which may have moved every node.
    game.tree[parent].children.push_back(static_cast<int>(game.tree.size()) - 1);
    return true;
}

// Adds a node's comment and other properties to the tree node it belongs to.
bool mergeProperties(SgfGame& game, int into, const std::vector<SgfProperty>& properties,
                     bool hasMove, std::string& error) {
    // The reference stays valid because nothing is added to the tree in this function.
    SgfNode& node = game.tree[into];
    for (const SgfProperty& property : properties) {
        const std::string& name = property.name;
        // addMove has already turned the move into the tree node.
        if (name == "B" || name == "W") continue;
        if (name == "SZ") {
            error =
                "board size SZ[" + property.values.front() + "] " +
                (hasMove || into != 0 ? "comes after the first move" : "is outside the root node");
            return false;
        }
        if (isSetupProperty(name)) {
            error = "set-up property " + name +
                    " after the root: the board shows set-up stones only before the first move";
            return false;
        }
        // Several source nodes can end up in one tree node, so comments are joined with a blank
        // line: C[a] and then C[b] give "a", an empty line and "b".
        if (name == "C")
            node.comment += (node.comment.empty() ? "" : "\n\n") + property.values.front();
        else if (into == 0 && !sgfOwnRootProperty(name))
            game.rootProperties.push_back(property);
        else if (into == 0)
            continue; // the game's own data is read from the root itself
        else
            node.properties.push_back(property);
    }
    return true;
}

// Undoes one placeStone. The point must hold a stone, or the count would drift from the cells.
void removeStone(JudgeBoard& board, Point p) {
    board.cells[static_cast<size_t>(p.x + board.size * p.y)] = 0;
    --board.stones;
}

} // namespace

// The names sgfText writes or handles by itself. They are kept out of rootProperties when read and
// skipped again when written, so none appears twice in the root.
bool sgfOwnRootProperty(const std::string& name) {
    static const char* const Own[] = {"FF", "GM", "CA", "AP", "SZ", "RU", "RE", "PB", "PW",
                                      "DT", "GC", "C",  "AB", "AW", "AE", "PL", "B",  "W"};
    return std::find(std::begin(Own), std::end(Own), name) != std::end(Own);
}

namespace {

// Needs a node with a move, so the root is not passed here. The line break before or after a node
// is left to the caller.
void writeNode(const SgfNode& node, std::string& text) {
    text += node.colour == 1 ? ";B[" : ";W[";
    text += pointValue(node.move) + "]";
    if (!node.comment.empty()) text += "C[" + escaped(node.comment) + "]";
    for (const SgfProperty& property : node.properties) {
        text += property.name;
        for (const std::string& value : property.values)
            text += "[" + escaped(value) + "]";
    }
}

// Writes the nodes after `node`: one line while it does not fork, then each
// branch in its own parentheses. Nesting follows the forks of one line, at
// most one per move of the board.
void writeLine(const SgfGame& game, int node, int written, std::string& text) {
    // A line without forks is followed in this loop, and recursion happens at forks alone, so a
    // long game does not deepen the call stack.
    for (;;) {
        const SgfNode& at = game.tree[static_cast<size_t>(node)];
        if (at.children.empty()) return;
        if (at.children.size() == 1) {
            node = at.children.front();
            const SgfNode& next = game.tree[static_cast<size_t>(node)];
            // written is raised first, whatever the other tests give. The break goes before the
            // tenth node counted, the twentieth and so on, and before a node with a comment or
            // properties.
            if (++written % 10 == 0 || !next.comment.empty() || !next.properties.empty())
                text += "\n";
            writeNode(next, text);
            continue;
        }
        // The first child is written first, so parseSgf finds the same main line again. A fork of
        // two gives two parenthesised branches, each on a new line with its count back at 0.
        for (int child : at.children) {
            text += "\n(";
            writeNode(game.tree[static_cast<size_t>(child)], text);
            writeLine(game, child, 0, text);
            text += ")";
        }
        return;
    }
}

} // namespace

std::string sgfText(const SgfGame& game) {
    // UTF-8 holds for a parsed record too, since parseSgf has converted Latin-1 values by then.
    std::string text = "(;FF[4]GM[4]CA[UTF-8]AP[Quorvanta]SZ[" + std::to_string(game.size) + "]";
    if (game.rule >= 0 && game.rule <= 2) text += "RU[" + std::string(RuleNames[game.rule]) + "]";
    if (!game.blackName.empty()) text += "PB[" + escaped(game.blackName) + "]";
    if (!game.whiteName.empty()) text += "PW[" + escaped(game.whiteName) + "]";
    if (!game.date.empty()) text += "DT[" + escaped(game.date) + "]";
    // RE is always written, with "?" for a result not known.
    text += "RE[" + escaped(game.result.empty() ? "?" : game.result) + "]";
    if (!game.comment.empty()) text += "GC[" + escaped(game.comment) + "]";
    for (const SgfProperty& property : game.rootProperties) {
        // A name without a value would make a record that readNode refuses.
        if (sgfOwnRootProperty(property.name) || property.values.empty()) continue;
        text += property.name;
        for (const std::string& value : property.values)
            text += "[" + escaped(value) + "]";
    }
    for (int colour = 1; colour <= 2; ++colour) {
        const std::vector<Point>& stones = colour == 1 ? game.setupBlack : game.setupWhite;
        if (stones.empty()) continue;
        text += colour == 1 ? "AB" : "AW";
        for (const Point& p : stones)
            text += "[" + pointValue(p) + "]";
    }
    // PL follows from the stone counts, so it is written only beside set-up stones and agrees with
    // what readRoot checks.
    if (!game.setupBlack.empty() || !game.setupWhite.empty())
        text += std::string("PL[") + (game.firstColour == 1 ? "B" : "W") + "]";
    // nodeComments[0] belongs to the root, and entry k + 1 to move k.
    const std::string rootComment = !game.tree.empty()           ? game.tree.front().comment
                                    : !game.nodeComments.empty() ? game.nodeComments.front()
                                                                 : std::string();
    if (!rootComment.empty()) text += "C[" + escaped(rootComment) + "]";
    text += "\n";
    // When there is a tree it is the whole truth: moves and nodeComments are not written.
    if (!game.tree.empty()) {
        writeLine(game, 0, 0, text);
        return text + ")\n";
    }
    for (size_t k = 0; k < game.moves.size(); ++k) {
        SgfNode node;
        node.move = game.moves[k];
        // After a set-up with one more black stone firstColour is 2, so move 0 is White's and move
        // 1 gets 3 - 2 = 1, Black's.
        node.colour = k % 2 == 0 ? game.firstColour : 3 - game.firstColour;
        // The list may be shorter than the moves, as parseSgf cuts empty comments off its end.
        if (k + 1 < game.nodeComments.size()) node.comment = game.nodeComments[k + 1];
        writeNode(node, text);
        // Here the break follows the tenth move, and the last move gets none, so no break stands
        // before the closing parenthesis.
        if ((k % 10 == 9 || !node.comment.empty()) && k + 1 < game.moves.size()) text += "\n";
    }
    return text + ")\n";
}

// The old contents of game are dropped first, and a false return may leave it partly filled.
bool parseSgf(const std::string& text, SgfGame& game, std::string& error) {
    game = SgfGame{};
    game.result = "?";
    std::vector<RawNode> raw;
    // True means that raw[0] exists, because a tree closed before its first node is an error.
    if (!readTree(text, raw, error)) return false;
    // The character set is the root's to name; the syntax is ASCII in both.
    const auto charset =
        std::find_if(raw[0].properties.begin(), raw[0].properties.end(),
                     [](const SgfProperty& property) { return property.name == "CA"; });
    // Done before anything is judged, so names, comments and error texts all come out in one
    // encoding. Coordinates are ASCII and do not change.
    if (charset != raw[0].properties.end() && namesLatin1(charset->values.front()))
        for (RawNode& node : raw)
            for (SgfProperty& property : node.properties)
                for (std::string& value : property.values)
                    value = latin1ToUtf8(value);
    // The root must be in place first: readRoot stores its comment there and the first moves
    // become its children.
    game.tree.emplace_back();
    JudgeBoard board;
    bool playerGiven = false;
    SgfProperty rootMove;
    if (!readRoot(raw[0].properties, game, board, playerGiven, rootMove, error)) return false;
    // A move written in the root is the first move after it.
    struct Frame {
        int raw;
        // The position in the raw node's children of the one to visit next.
        size_t next;
        int node;  // the tree node the raw node became or was merged into
        int depth; // moves from the root to it
        // Whether this frame put a stone on the board that must come off when the frame is popped.
        bool placed;
    };
    // An explicit stack: a line may be thousands of nodes long, and its depth then costs heap
    // rather than call stack.
    std::vector<Frame> frames;
    frames.push_back(Frame{0, 0, 0, 0, false});
    if (!rootMove.name.empty()) {
        if (!addMove(game, 0, rootMove, playerGiven, board, 1, error)) return false;
        // The root's frame now stands for move 1, so what follows the root hangs below that move.
        frames.back().node = static_cast<int>(game.tree.size()) - 1;
        frames.back().depth = 1;
        frames.back().placed = true;
    }
    while (!frames.empty()) {
        Frame& top = frames.back();
        const RawNode& node = raw[static_cast<size_t>(top.raw)];
        // All children are done. Taking the stone off restores the position before this move,
        // which the next sibling is judged against.
        if (top.next == node.children.size()) {
            if (top.placed) removeStone(board, game.tree[static_cast<size_t>(top.node)].move);
            frames.pop_back();
            continue;
        }
        const int child = node.children[top.next++];
        const Frame parent = top;
        const std::vector<SgfProperty>& properties = raw[static_cast<size_t>(child)].properties;
        const SgfProperty* move = nullptr;
        for (const SgfProperty& property : properties) {
            if (property.name != "B" && property.name != "W") continue;
            if (move != nullptr) {
                error = "a node after move " + std::to_string(parent.depth) + " holds two moves";
                return false;
            }
            move = &property;
        }
        // A node without a move keeps its parent's tree node and depth. In ;B[hh];C[x];W[gg] the
        // comment joins B's node, and W becomes a direct child of B.
        Frame next{child, 0, parent.node, parent.depth, false};
        if (move != nullptr) {
            if (!addMove(game, parent.node, *move, playerGiven, board, parent.depth + 1, error))
                return false;
            next = Frame{child, 0, static_cast<int>(game.tree.size()) - 1, parent.depth + 1, true};
        }
        // A node without a move adds its comment and properties to the move before it.
        if (!mergeProperties(game, next.node, properties, move != nullptr, error)) return false;
        frames.push_back(next);
    }
    // Each node without children ends one line, so a record with no moves counts as one.
    const long lines = std::count_if(game.tree.begin(), game.tree.end(),
                                     [](const SgfNode& n) { return n.children.empty(); });
    if (lines > MaxSgfLines) {
        error = "the record holds " + std::to_string(lines) + " lines of play, more than " +
                std::to_string(MaxSgfLines);
        return false;
    }
    // The main line: the first branch at every fork.
    game.nodeComments.push_back(game.tree[0].comment);
    // This copies the main line into moves and nodeComments, for use without the tree.
    for (int at = 0; !game.tree[static_cast<size_t>(at)].children.empty();) {
        at = game.tree[static_cast<size_t>(at)].children.front();
        game.moves.push_back(game.tree[static_cast<size_t>(at)].move);
        game.nodeComments.push_back(game.tree[static_cast<size_t>(at)].comment);
    }
    // Empty entries are cut from the end alone; those between are needed to keep entry k + 1 with
    // move k.
    while (!game.nodeComments.empty() && game.nodeComments.back().empty())
        game.nodeComments.pop_back();
    return true;
}

bool sgfGameTexts(const std::string& text, std::vector<std::string>& games, std::string& error) {
    games.clear();
    if (text.size() > MaxSgfBytes) {
        error = "the record is longer than " + std::to_string(MaxSgfBytes) + " bytes";
        return false;
    }
    size_t at = 0;
    for (;;) {
        size_t start = at;
        skipSpace(text, start);
        // After the first game, anything but another '(' ends the list without an error. Before
        // it, readTree is left to report what is wrong, so an empty text fails.
        if (!games.empty() && (start >= text.size() || text[start] != '(')) return true;
        // Reached only when another game begins, so a file of exactly MaxSgfGames passes.
        if (games.size() == MaxSgfGames) {
            error = "the file holds more than " + std::to_string(MaxSgfGames) + " games";
            return false;
        }
        // The nodes are thrown away; readTree serves to find the end of the game, since a
        // parenthesis inside a value does not close it. Moves are not judged until parseSgf reads
        // the text.
        std::vector<RawNode> raw;
        at = start;
        if (!readTree(text, raw, error, at)) {
            // The first game's error gets no number, so a file with one game reads like a plain
            // record.
            if (!games.empty()) error = "game " + std::to_string(games.size() + 1) + ": " + error;
            return false;
        }
        games.push_back(text.substr(start, at - start));
    }
}

std::vector<SgfMark> sgfMarks(const std::vector<SgfProperty>& properties, int size) {
    std::vector<SgfMark> marks;
    // Reads two letters starting at from and tells whether they name a point of the board. A bad
    // mark is skipped, not reported.
    auto point = [size](const std::string& value, size_t from, Point& p) {
        if (value.size() < from + 2) return false;
        p = Point{value[from] - 'a', value[from + 1] - 'a'};
        return p.x >= 0 && p.y >= 0 && p.x < size && p.y < size;
    };
    for (const SgfProperty& property : properties) {
        const std::string& kind = property.name;
        if (!sgfMarkProperty(kind)) continue;
        for (const std::string& value : property.values) {
            Point from;
            if (!point(value, 0, from)) continue;
            if (kind == "LB") {
                // "hh:A" labels (7, 7) with "A"; "hh:" has no text and is dropped.
                if (value.size() < 4 || value[2] != ':' || marks.size() >= MaxSgfMarks) continue;
                marks.push_back(SgfMark{kind, from, value.substr(3)});
                continue;
            }
            // A point, or the rectangle between two ("aa:cc").
            Point to = from;
            if (value.size() != 2 && (value.size() != 5 || value[2] != ':' || !point(value, 3, to)))
                continue;
            // The corners may come in either order: "aa:cc" and "cc:aa" both give the same nine
            // points, row by row, until MaxSgfMarks is reached.
            for (int y = std::min(from.y, to.y); y <= std::max(from.y, to.y); ++y)
                for (int x = std::min(from.x, to.x); x <= std::max(from.x, to.x); ++x)
                    if (marks.size() < MaxSgfMarks) marks.push_back(SgfMark{kind, Point{x, y}, ""});
        }
    }
    return marks;
}

bool sgfMarkProperty(const std::string& name) {
    return name == "LB" || name == "TR" || name == "SQ" || name == "CR" || name == "MA";
}

// The reverse of sgfMarks, with one property per kind in order of first appearance: TR at hh, LB
// "1" at gg and TR at hg give TR[hh][hg] and LB[gg:1]. A rectangle comes back as single points.
std::vector<SgfProperty> sgfMarkProperties(const std::vector<SgfMark>& marks) {
    std::vector<SgfProperty> properties;
    for (const SgfMark& mark : marks) {
        auto found = std::find_if(properties.begin(), properties.end(),
                                  [&mark](const SgfProperty& p) { return p.name == mark.kind; });
        // insert returns the new element's place, which is needed because the old iterator may no
        // longer be valid.
        if (found == properties.end()) found = properties.insert(properties.end(), {mark.kind, {}});
        found->values.push_back(pointValue(mark.at) + (mark.kind == "LB" ? ":" + mark.text : ""));
    }
    return properties;
}

// Winners are numbered like the colours; any other number gives "0", a draw.
std::string sgfResult(int winner) {
    return winner == 1 ? "B+" : winner == 2 ? "W+" : "0";
}

bool writeSgfRecord(const std::string& target, int number, const SgfGame& game,
                    std::string& error) {
    struct stat info {};
    // A target that does not exist is taken as a file name, and opening it creates the file.
    const bool directory = stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    std::string path = target;
    if (directory) {
        char name[32];
        // Number 7 gives game-0007.sgf. Larger numbers take more digits, and any int fits in the
        // 32 bytes.
        std::snprintf(name, sizeof name, "game-%04d.sgf", number);
        path += (path.back() == '/' ? "" : "/") + std::string(name);
    }
    // In a directory each game has its own file, which replaces one of the same name. A single
    // file is appended to, growing into a collection that sgfGameTexts can split.
    FILE* file = std::fopen(path.c_str(), directory ? "w" : "a");
    if (file == nullptr) {
        error = "cannot write " + path;
        return false;
    }
    const std::string text = sgfText(game);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closed even after a short write, to release the file. Buffered bytes may fail to reach the
    // disk only now, so success needs both results.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) error = "cannot write " + path;
    return written && closed;
}
