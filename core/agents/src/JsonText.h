#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// JSON text as the user wrote it: where every value, key and member stands,
// so that an edit can replace or remove exactly those bytes and write new
// ones in the file's own style, leaving every other byte alone.
//
// scan() expects text that a strict JSON parser has accepted already; it
// checks nothing more than it needs to find its way and throws
// std::runtime_error where it cannot.
namespace lumelo::jsontext {

struct Member;

struct Node {
    enum class Kind { object, array, string, other };
    Kind kind = Kind::other;
    std::size_t begin = 0;        // the value's first byte
    std::size_t end = 0;          // one past its last byte
    std::vector<Member> members;  // an object's, in the order written
    std::vector<Node> elements;   // an array's

    bool isObject() const { return kind == Kind::object; }
    bool isArray() const { return kind == Kind::array; }
    bool isString() const { return kind == Kind::string; }
    // The number of members or elements.
    std::size_t size() const;
};

struct Member {
    std::size_t keyBegin = 0;  // the key's opening quote
    std::size_t keyEnd = 0;    // one past its closing quote
    Node value;
};

inline std::size_t Node::size() const {
    return isObject() ? members.size() : elements.size();
}

// The root value of `text` (after any byte order mark and white space).
Node scan(std::string_view text);

// The text of a string token, decoded.
std::string decoded(std::string_view text, std::size_t begin, std::size_t end);

// The member of `object` named `key` that counts (the last of that name, as
// for the parser), or none.
const Member* find(std::string_view text, const Node& object, std::string_view key);

// The names of `object`'s members, decoded, and for each whether it is the
// one of its name that counts.
struct Names {
    std::vector<std::string> names;
    std::vector<bool> counts;
};
Names names(std::string_view text, const Node& object);

// A string as a JSON literal, with only the escapes JSON requires.
std::string literal(std::string_view value);

// How a file lays its JSON out, as far as new text needs to follow it.
struct Style {
    std::string newline = "\n";
    std::string unit = "  ";   // one level of indentation
    bool multiline = true;     // members on lines of their own
    std::string colon = ": ";  // between a key and its value
    std::string comma = ", ";  // between items on one line
    std::string inner = "";    // inside brackets, on one line
};

// The style of `text`, whose root is `root`; the default style for an empty
// root.
Style styleOf(std::string_view text, const Node& root);

// New text for an item of a container: given the indentation of the line it
// starts on (nothing when it goes on the line of the item before it).
using Render = std::function<std::string(const std::optional<std::string>& indent)>;

// The container `node` with its items replaced: `items` holds, for each
// original member or element, its new text (nothing: removed); `added` are
// appended in order. Separators, indentation and the white space around the
// items that stay are kept; removing what was appended gives back the text
// it was appended to. Returns nothing when every item was removed and none
// added.
std::optional<std::string> rebuilt(std::string_view text, const Node& node, const Style& style,
                                   const std::vector<std::optional<std::string>>& items,
                                   const std::vector<Render>& added);

// The text of one member or element as it stands (for an object: from the
// key to the end of the value).
std::string itemText(std::string_view text, const Node& node, std::size_t index);

// The white space at the start of the line that holds `position`.
std::string lineIndent(std::string_view text, std::size_t position);

}  // namespace lumelo::jsontext
