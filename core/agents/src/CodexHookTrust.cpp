/*
 * Collects, from a TOML settings text, the trusted hash and enabled flag recorded under
 * hooks.state.<key>, and finds, in a hooks JSON text, each entry whose command carries
 * AgentHookConfig::marker, giving it a position key and a canonical identity string. Reader walks
 * the text once and hands every key's path and value to assign, which descends into inline tables
 * and records only four-part hooks.state paths. trusted then requires at least one position, and a
 * matching state for every position that is not disabled and whose hash is "sha256:" plus the
 * hasher's output on that position's identity. Any malformed TOML throws Unreadable, which
 * hookStates turns into an empty map, so a broken file counts as trusting nothing.
 */
#include "lumelo/agents/CodexHookTrust.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "lumelo/agents/AgentHookConfig.h"

namespace lumelo::CodexHookTrust {

namespace {

using nlohmann::json;

// Thrown for every kind of malformed input; nothing catches it before hookStates, so one bad byte
// anywhere discards the whole file.
struct Unreadable : std::runtime_error {
    Unreadable() : std::runtime_error("unreadable TOML") {}
};

// Declared ahead because Value holds a vector of Entry while Entry holds a Value.
struct Entry;

// A TOML value as far as hooks.state needs one.
struct Value {
    // other covers numbers, dates, arrays and multi-line strings, whose contents are never kept,
    // so a field written in one of those forms is ignored.
    enum class Kind { string, boolean, table, other };
    Kind kind = Kind::other;
    std::string text;
    bool flag = false;
    std::vector<Entry> table;
};

// One member of an inline table.
struct Entry {
    // Holds at most keptParts parts, as returned by keyPath.
    std::vector<std::string> key;  // dotted
    Value value;
};

// Bounds the recursion of value through nested arrays and inline tables; deeper nesting throws.
constexpr int maxDepth = 64;

// hooks.state.<key>.<field>: no longer path is ever of interest, so a path
// keeps at most one part more than that (enough to tell it is too long).
constexpr size_t keptParts = 5;
// Counts hooks, state, the hook's key and the field's name.
constexpr size_t statePathParts = 4;

// A key's path as views into parts stored elsewhere (a table header's, read
// once), so that a long header costs nothing per key below it.
using PathView = std::vector<std::string_view>;

// Keeps every part of head and then adds parts of tail until keptParts is reached. The views point
// into head and tail, so both must outlive the result; read calls assign while both are still
// alive.
PathView joined(const std::vector<std::string>& head, const std::vector<std::string>& tail) {
    PathView path(head.begin(), head.end());
    for (const auto& part : tail) {
        if (path.size() >= keptParts) {
            break;
        }
        path.push_back(part);
    }
    return path;
}

// Encodes a code point as 1 to 4 UTF-8 bytes, and throws for anything at or above 0x110000. For
// example, 0xE9 gives 0xC3 (0xC0 | 3) followed by 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        throw Unreadable();
    }
}

// Keeps a view of the text and a cursor into it, so the text must outlive the Reader. It accepts
// key = value lines, [table] and [[array]] headers, strings, booleans, inline tables and arrays,
// and skips numbers and dates without checking them.
class Reader {
  public:
    explicit Reader(std::string_view text) : s_(text) {}

    // Calls `assign` with each key's path (its first keptParts parts) and
    // value, in file order. Linear in the length of the text.
    template <typename Assign>
    void read(const Assign& assign) {
        // The current header's path; keys that come before any header have an empty prefix.
        std::vector<std::string> table;
        // The comma operator skips blank and comment lines first and only then tests for the end
        // of the text.
        while (skipBlankLines(), !atEnd()) {
            if (peek() == '[') {
                table = header();
            } else {
                const std::vector<std::string> key = keyPath();
                skipSpaces();
                expect('=');
                skipSpaces();
                const Value v = value(0);
                assign(joined(table, key), v);
            }
            // Anything but spaces or a comment after a value throws, so a value such as "trueish"
            // is rejected here.
            endOfLine();
        }
    }

  private:
    bool atEnd() const { return i_ >= s_.size(); }
    // Returns '\0' past the end, which matches none of the characters the loops test for, so they
    // stop at the end without checking the bound themselves.
    char peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
    bool startsWith(std::string_view text) const { return s_.substr(i_).starts_with(text); }

    void expect(char c) {
        if (peek() != c) {
            throw Unreadable();
        }
        ++i_;
    }

    void skipSpaces() {
        while (peek() == ' ' || peek() == '\t') {
            ++i_;
        }
    }

    void skipComment() {
        if (peek() == '#') {
            while (!atEnd() && peek() != '\n') {
                ++i_;
            }
        }
    }

    void skipBlankLines() {
        for (;;) {
            skipSpaces();
            skipComment();
            // A lone '\r' is accepted as a line break as well.
            if (peek() == '\n' || peek() == '\r') {
                ++i_;
            } else {
                return;
            }
        }
    }

    void endOfLine() {
        skipSpaces();
        skipComment();
        if (peek() == '\r') {
            ++i_;
        }
        if (!atEnd()) {
            expect('\n');
        }
    }

    // For "[[a]]" this returns ["[]", "a"]. The leading "[]" can never equal "hooks", so keys
    // under an array element are never taken as states.
    std::vector<std::string> header() {
        expect('[');
        const bool arrayOfTables = peek() == '[';
        if (arrayOfTables) {
            ++i_;
        }
        skipSpaces();
        std::vector<std::string> path = keyPath();
        skipSpaces();
        expect(']');
        if (arrayOfTables) {
            expect(']');
            // Keys below belong to an element of an array, never to hooks.state.
            path.insert(path.begin(), "[]");
        }
        return path;
    }

    // The first keptParts parts of a dotted key; the rest is read and dropped.
    std::vector<std::string> keyPath() {
        std::vector<std::string> path{key()};
        for (skipSpaces(); peek() == '.'; skipSpaces()) {
            ++i_;
            skipSpaces();
            std::string part = key();
            if (path.size() < keptParts) {
                path.push_back(std::move(part));
            }
        }
        return path;
    }

    // A bare key must contain at least one ASCII letter, digit, '_' or '-'. Quoted keys are
    // decoded, and a quoted key may be empty.
    std::string key() {
        if (peek() == '"') {
            return basicString();
        }
        if (peek() == '\'') {
            return literalString();
        }
        const size_t start = i_;
        while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_' || peek() == '-') {
            ++i_;
        }
        if (i_ == start) {
            throw Unreadable();
        }
        return std::string(s_.substr(start, i_ - start));
    }

    // Fails on a raw newline, on the end of the text, and on any escape not listed below.
    std::string basicString() {
        expect('"');
        std::string out;
        for (;;) {
            const char c = peek();
            if (atEnd() || c == '\n') {
                throw Unreadable();
            }
            ++i_;
            if (c == '"') {
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = peek();
            // A backslash at the very end reads '\0', which reaches the default case and throws.
            ++i_;
            switch (e) {
                case 'b':
                    out += '\b';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'e':
                    out += '\x1B';
                    break;
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case 'u':
                    appendUtf8(out, hex(4));
                    break;
                case 'U':
                    appendUtf8(out, hex(8));
                    break;
                default:
                    throw Unreadable();
            }
        }
    }

    // Reads exactly `digits` hex characters, shifting four bits for each one; "00E9" gives 0xE9.
    // Eight digits always fit in 32 bits, and appendUtf8 rejects anything above the Unicode range.
    std::uint32_t hex(int digits) {
        std::uint32_t code = 0;
        for (int n = 0; n < digits; ++n) {
            const char c = peek();
            ++i_;
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= std::uint32_t(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= std::uint32_t(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= std::uint32_t(c - 'A' + 10);
            } else {
                throw Unreadable();
            }
        }
        return code;
    }

    // A literal string has no escapes and ends at the next quote on the same line.
    std::string literalString() {
        expect('\'');
        const size_t end = s_.find_first_of("'\n", i_);
        if (end == std::string_view::npos || s_[end] != '\'') {
            throw Unreadable();
        }
        std::string out(s_.substr(i_, end - i_));
        i_ = end + 1;
        return out;
    }

    // Steps over a multi-line string; its text is never needed here.
    void multiLine(std::string_view quotes) {
        i_ += quotes.size();
        for (;;) {
            if (atEnd()) {
                throw Unreadable();
            }
            // In a basic multi-line string, a backslash also skips the character after it, so an
            // escaped quote cannot close the string.
            if (quotes[0] == '"' && peek() == '\\') {
                i_ += 2;
                continue;
            }
            if (startsWith(quotes)) {
                i_ += quotes.size();
                // Up to two more quotes belong to the text.
                while (peek() == quotes[0]) {
                    ++i_;
                }
                return;
            }
            ++i_;
        }
    }

    // Multi-line strings keep Kind::other, so a trusted_hash written in one is never recorded.
    Value value(int depth) {
        if (depth > maxDepth) {
            throw Unreadable();
        }
        Value v;
        if (startsWith("\"\"\"") || startsWith("'''")) {
            multiLine(s_.substr(i_, 3));
        } else if (peek() == '"') {
            v.kind = Value::Kind::string;
            v.text = basicString();
        } else if (peek() == '\'') {
            v.kind = Value::Kind::string;
            v.text = literalString();
        } else if (peek() == '{') {
            v.kind = Value::Kind::table;
            inlineTable(v, depth);
        } else if (peek() == '[') {
            array(depth);
        } else if (startsWith("true") || startsWith("false")) {
            v.kind = Value::Kind::boolean;
            v.flag = startsWith("true");
            i_ += v.flag ? 4 : 5;
        } else {
            // A number or a date: up to what ends a value.
            const size_t start = i_;
            // Takes the raw run up to a delimiter, trailing spaces included, without validating
            // it; only an empty run throws.
            while (!atEnd() &&
                   std::string_view(",]}#\r\n").find(peek()) == std::string_view::npos) {
                ++i_;
            }
            if (i_ == start) {
                throw Unreadable();
            }
        }
        return v;
    }

    // Newlines inside the braces and a trailing comma are both accepted. Nested entries keep their
    // values, so that assign can walk them.
    void inlineTable(Value& v, int depth) {
        expect('{');
        skipBlankLines();
        while (peek() != '}') {
            std::vector<std::string> path = keyPath();
            skipSpaces();
            expect('=');
            skipSpaces();
            v.table.push_back({std::move(path), value(depth + 1)});
            skipBlankLines();
            if (peek() == ',') {
                ++i_;
                skipBlankLines();
            } else if (peek() != '}') {
                throw Unreadable();
            }
        }
        ++i_;
    }

    // Each element is parsed to check it and then discarded, so no array ever contributes a state.
    void array(int depth) {
        expect('[');
        skipBlankLines();
        while (peek() != ']') {
            value(depth + 1);
            skipBlankLines();
            if (peek() == ',') {
                ++i_;
                skipBlankLines();
            } else if (peek() != ']') {
                throw Unreadable();
            }
        }
        ++i_;
    }

    std::string_view s_;
    size_t i_ = 0;
};

using StateMap = std::map<std::string, HookState, std::less<>>;

// A hook's key is a path and a few words; a longer one is none of Lumelo's,
// and comparing it at every key below it would cost its length each time.
constexpr size_t maxStateKeyBytes = 8192;

// Whether a path could still lead to a state's field.
bool mayHoldState(const PathView& path) {
    // Accepts only prefixes of hooks.state.<key>.<field>: at most four parts, a fixed first and
    // second part when present, and a key of no more than 8192 bytes. A five-part path fails here;
    // this is why keptParts is one more than statePathParts.
    return path.size() <= statePathParts && (path.size() < 1 || path[0] == "hooks") &&
           (path.size() < 2 || path[1] == "state") &&
           (path.size() < 3 || path[2].size() <= maxStateKeyBytes);
}

// An inline table extends the path with each member's key, capped at keptParts, and recurses into
// it. Any other value counts only at exactly four parts. A later value for the same field
// overwrites an earlier one.
void assign(StateMap& states, const PathView& path, const Value& value) {
    if (!mayHoldState(path)) {
        return;
    }
    if (value.kind == Value::Kind::table) {
        for (const auto& [key, inner] : value.table) {
            PathView longer = path;
            for (const auto& part : key) {
                if (longer.size() >= keptParts) {
                    break;
                }
                longer.push_back(part);
            }
            assign(states, longer, inner);
        }
        return;
    }
    if (path.size() != statePathParts) {
        return;
    }
    // The transparent comparator lets the string_view be looked up directly; a std::string is
    // allocated only when the key is new.
    auto found = states.find(path[2]);
    if (found == states.end()) {
        // The state is created even when the field turns out unknown or of the wrong type, leaving
        // it with HookState's defaults.
        found = states.emplace(std::string(path[2]), HookState{}).first;
    }
    HookState& state = found->second;
    if (path[3] == "trusted_hash" && value.kind == Value::Kind::string) {
        state.trustedHash = value.text;
    } else if (path[3] == "enabled" && value.kind == Value::Kind::boolean) {
        state.enabled = value.flag;
    }
}

// Requires an object whose "command" is a string containing the marker; anything else is skipped.
bool isLumelosEntry(const json& entry) {
    if (!entry.is_object()) {
        return false;
    }
    auto command = entry.find("command");
    return command != entry.end() && command->is_string() &&
           command->get_ref<const std::string&>().find(AgentHookConfig::marker) !=
               std::string::npos;
}

// The form Codex hashes: the event's key and the group with just this entry,
// filled in with Codex's defaults, as compact JSON with sorted keys.
std::string identity(std::string_view event, const json& group, const json& entry) {
    // The result is a compact JSON object of event_name, hooks and, only for tool events, matcher.
    // Its single handler lists async, command, timeout and type. json objects keep their keys
    // sorted, so the text does not depend on the order in the input.
    json handler = {{"type", "command"}, {"command", entry["command"]}};
    // Codex gives the hooks it runs while a session winds down (Interrupt,
    // SessionEnd) a second; the others ten minutes.
    const std::int64_t defaultTimeoutS = event == "Interrupt" || event == "SessionEnd" ? 1 : 600;
    auto timeout = entry.find("timeout");
    // A non-integer timeout such as 2.5 or "5" falls back to the default; 0 or a negative value
    // becomes 1.
    handler["timeout"] = timeout != entry.end() && timeout->is_number_integer()
                             ? std::max<std::int64_t>(timeout->get<std::int64_t>(), 1)
                             : defaultTimeoutS;
    auto async = entry.find("async");
    // This is true only when async is the boolean true.
    handler["async"] = async != entry.end() && async->is_boolean() && async->get<bool>();
    json form = {{"event_name", eventKey(event)}, {"hooks", json::array({std::move(handler)})}};
    // Codex reads a matcher only on the tool events.
    auto matcher = group.find("matcher");
    if (matcher != group.end() && matcher->is_string() &&
        (event == "PreToolUse" || event == "PostToolUse" || event == "PermissionRequest")) {
        form["matcher"] = *matcher;
    }
    // Compact output that keeps non-ASCII characters as UTF-8; invalid bytes become U+FFFD instead
    // of throwing.
    return form.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// The parsed map uses a transparent comparator for lookups by view. Its nodes are then moved in
// sorted order to the end of the plain map, so each insertion uses the hint. Every exception,
// allocation failure included, yields an empty map.
std::map<std::string, HookState> hookStates(std::string_view configToml) noexcept {
    try {
        StateMap found;
        Reader(configToml).read([&](const PathView& path, const Value& value) {
            assign(found, path, value);
        });
        std::map<std::string, HookState> states;
        while (!found.empty()) {
            auto node = found.extract(found.begin());
            states.emplace_hint(states.end(), std::move(node.key()), std::move(node.mapped()));
        }
        return states;
    } catch (...) {
        // Codex itself refuses such a file; nothing in it counts.
        return {};
    }
}

// Puts an underscore before each capital letter except a leading one, then lowercases that letter.
// "PreToolUse" gives "pre_tool_use" and "ABc" gives "a_bc".
std::string eventKey(std::string_view eventName) {
    std::string key;
    for (char c : eventName) {
        if (c >= 'A' && c <= 'Z') {
            if (!key.empty()) {
                key += '_';
            }
            key += char(c - 'A' + 'a');
        } else {
            key += c;
        }
    }
    return key;
}

// Walks only the events in codexEvents, in that order, and indexes groups and entries by their
// place in the file. An entry at group 0, entry 1 under PreToolUse gets the key
// "<path>:pre_tool_use:0:1".
std::vector<Position> lumeloPositions(std::optional<std::string_view> hooksJson,
                                      std::string_view hooksJsonPath) noexcept {
    std::vector<Position> positions;
    try {
        // A missing file gives no positions, and trusted then returns false.
        if (!hooksJson) {
            return {};
        }
        // With exceptions off, bad JSON parses to a discarded value, which fails the object test
        // below.
        const json root = json::parse(hooksJson->begin(), hooksJson->end(), nullptr, false);
        if (!root.is_object() || !root.contains("hooks") || !root["hooks"].is_object()) {
            return {};
        }
        for (std::string_view event : codexEvents) {
            auto groups = root["hooks"].find(std::string(event));
            if (groups == root["hooks"].end() || !groups->is_array()) {
                continue;
            }
            for (size_t g = 0; g < groups->size(); ++g) {
                const json& group = (*groups)[g];
                if (!group.is_object() || !group.contains("hooks") || !group["hooks"].is_array()) {
                    continue;
                }
                for (size_t e = 0; e < group["hooks"].size(); ++e) {
                    const json& entry = group["hooks"][e];
                    if (isLumelosEntry(entry)) {
                        positions.push_back({std::string(hooksJsonPath) + ":" + eventKey(event) +
                                                 ":" + std::to_string(g) + ":" + std::to_string(e),
                                             identity(event, group, entry)});
                    }
                }
            }
        }
    } catch (...) {
        return {};
    }
    return positions;
}

// An empty list is never trusted. Otherwise every position must have a state, that state's enabled
// must not be false, and its stored hash must equal the prefixed hash of the identity.
bool trusted(const std::vector<Position>& positions, const std::map<std::string, HookState>& states,
             const Sha256Hex& sha256Hex) {
    return !positions.empty() &&
           std::all_of(positions.begin(), positions.end(), [&](const Position& position) {
               auto state = states.find(position.key);
               return state != states.end() && state->second.enabled != false &&
                      state->second.trustedHash == "sha256:" + sha256Hex(position.identity);
           });
}

}  // namespace lumelo::CodexHookTrust
