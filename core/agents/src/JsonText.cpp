/*
 * Finds where every value, key and member of JSON text stands without building a document, then
 * uses those byte ranges to read keys, work out the file's layout and rebuild a container with
 * items replaced, removed or appended. scan() runs one Scanner over the text and returns a Node
 * tree of offsets into it. Every other function takes that same text alongside the tree. styleOf()
 * and rebuilt() both rely on spaceBefore(), itemBegin() and itemEnd() to copy the white space and
 * separators already written, so bytes around kept items come out unchanged.
 */
#include "JsonText.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>

namespace lumelo::jsontext {

namespace {

// The four characters JSON counts as white space; skipSpace() and the end of a bare number or
// literal both depend on this set.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    Node root() {
        // The cursor starts past the three marker bytes, so every recorded offset still counts
        // from the start of the original text.
        if (text_.starts_with("\xEF\xBB\xBF")) {
            at_ = 3;
        }
        skipSpace();
        // Bytes after the root value are never examined: they neither fail nor appear in the Node.
        Node node = value();
        return node;
    }

  private:
    [[noreturn]] void fail() const {
        throw std::runtime_error("unexpected JSON text at byte " + std::to_string(at_));
    }

    char peek() const {
        // Running off the end is an error, which is how an unterminated string or container
        // surfaces.
        if (at_ >= text_.size()) {
            fail();
        }
        return text_[at_];
    }

    void skipSpace() {
        while (at_ < text_.size() && isSpace(text_[at_])) {
            ++at_;
        }
    }

    void expect(char c) {
        if (peek() != c) {
            fail();
        }
        ++at_;
    }

    // Past the string token that starts at at_.
    void skipString() {
        expect('"');
        while (peek() != '"') {
            // A backslash steps over the next byte too, so an escaped quote never ends the token;
            // the content itself is not checked.
            at_ += text_[at_] == '\\' ? 2 : 1;
        }
        ++at_;
    }

    // The comma-separated items of the container that opens at at_.
    template <class Item>
    void items(char close, const Item& item) {
        ++at_;
        skipSpace();
        // An empty container such as [] leaves at once, because its first non-space byte is the
        // close.
        while (peek() != close) {
            item();
            skipSpace();
            // Anything but a comma after an item ends the list, and expect(close) then fails
            // unless that byte is the closing bracket.
            if (peek() != ',') {
                break;
            }
            ++at_;
            skipSpace();
        }
        expect(close);
    }

    Node value() {
        Node node;
        // begin is taken before the first byte is consumed and end after the whole token, so the
        // range includes brackets and quotes.
        node.begin = at_;
        switch (peek()) {
            case '{':
                node.kind = Node::Kind::object;
                items('}', [&] {
                    Member member;
                    member.keyBegin = at_;
                    skipString();
                    member.keyEnd = at_;
                    skipSpace();
                    expect(':');
                    skipSpace();
                    member.value = value();
                    // Members stay in written order even when a key repeats; find() and names()
                    // settle duplicates later.
                    node.members.push_back(std::move(member));
                });
                break;
            case '[':
                node.kind = Node::Kind::array;
                items(']', [&] { node.elements.push_back(value()); });
                break;
            case '"':
                node.kind = Node::Kind::string;
                skipString();
                break;
            default:
                // A number or a literal: up to the next delimiter.
                while (at_ < text_.size() && !isSpace(text_[at_]) && text_[at_] != ',' &&
                       text_[at_] != '}' && text_[at_] != ']') {
                    ++at_;
                }
                // An empty token means a delimiter stood where a value belongs, as in {"a":,}.
                if (at_ == node.begin) {
                    fail();
                }
                break;
        }
        node.end = at_;
        return node;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// An object item starts at its key's quote, so an item's range covers key, colon and value.
std::size_t itemBegin(const Node& node, std::size_t index) {
    return node.isObject() ? node.members[index].keyBegin : node.elements[index].begin;
}

std::size_t itemEnd(const Node& node, std::size_t index) {
    return node.isObject() ? node.members[index].value.end : node.elements[index].end;
}

// The white space before item `index`: after the opening bracket for the
// first, after the comma for the others.
std::string_view spaceBefore(std::string_view text, const Node& node, std::size_t index) {
    // For index 0 the space starts after the opening bracket; later items start at the previous
    // item's end and skip past the comma. In [1,  2], item 1 gets the two spaces.
    std::size_t from = index == 0 ? node.begin + 1 : itemEnd(node, index - 1);
    const std::size_t to = itemBegin(node, index);
    if (index > 0) {
        from = text.find(',', from) + 1;
    }
    return text.substr(from, to - from);
}

// The indentation that a line break in `space` leads to, or nothing when
// there is no line break.
std::optional<std::string> indentAfter(std::string_view space) {
    // Only the text after the last line feed counts, so a line feed followed by four spaces yields
    // four spaces.
    const auto lineBreak = space.rfind('\n');
    if (lineBreak == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(space.substr(lineBreak + 1));
}

}  // namespace

Node scan(std::string_view text) {
    return Scanner(text).root();
}

std::string decoded(std::string_view text, std::size_t begin, std::size_t end) {
    const std::string_view token = text.substr(begin, end - begin);
    // begin and end include the quotes; without a backslash the content between them is taken as
    // is, otherwise the library resolves the escapes.
    if (token.find('\\') == std::string_view::npos) {
        return std::string(token.substr(1, token.size() - 2));
    }
    return nlohmann::json::parse(token).get<std::string>();
}

const Member* find(std::string_view text, const Node& object, std::string_view key) {
    // Searching backwards returns the last member with the key, the one a parser keeps; keys are
    // compared decoded.
    for (auto member = object.members.rbegin(); member != object.members.rend(); ++member) {
        if (decoded(text, member->keyBegin, member->keyEnd) == key) {
            return &*member;
        }
    }
    return nullptr;
}

Names names(std::string_view text, const Node& object) {
    Names result;
    // last maps each name to its final index, so names a, b, a give counts false, true, true.
    std::unordered_map<std::string, std::size_t> last;
    for (const Member& member : object.members) {
        result.names.push_back(decoded(text, member.keyBegin, member.keyEnd));
        last[result.names.back()] = result.names.size() - 1;
    }
    for (std::size_t index = 0; index < result.names.size(); ++index) {
        result.counts.push_back(last[result.names[index]] == index);
    }
    return result;
}

std::string literal(std::string_view value) {
    // strict makes invalid UTF-8 throw; ensure_ascii false leaves non-ASCII bytes unescaped.
    return nlohmann::json(std::string(value))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

std::string lineIndent(std::string_view text, std::size_t position) {
    const auto lineBreak = text.rfind('\n', position);
    const std::size_t start = lineBreak == std::string_view::npos ? 0 : lineBreak + 1;
    std::size_t end = start;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) {
        ++end;
    }
    return std::string(text.substr(start, end - start));
}

Style styleOf(std::string_view text, const Node& root) {
    Style style;
    const auto lineBreak = text.find('\n');
    // The first line break decides the newline for all new text: CRLF only when a carriage return
    // precedes it.
    if (lineBreak != std::string_view::npos && lineBreak > 0 && text[lineBreak - 1] == '\r') {
        style.newline = "\r\n";
    }
    if (root.size() == 0) {
        return style;
    }
    const std::string_view inside = text.substr(root.begin, root.end - root.begin);
    // Any line break inside the root, even in a nested value, sets multiline.
    style.multiline = inside.find('\n') != std::string_view::npos;
    for (std::size_t index = 0; index < root.size(); ++index) {
        if (auto indent = indentAfter(spaceBefore(text, root, index))) {
            style.unit = *indent;
            break;
        }
    }
    if (root.isObject()) {
        const Member& first = root.members.front();
        // The first member's key-to-value gap, such as ': ', becomes the colon style unless it
        // spans lines.
        const std::string_view colon = text.substr(first.keyEnd, first.value.begin - first.keyEnd);
        if (colon.find('\n') == std::string_view::npos) {
            style.colon = std::string(colon);
        }
    }
    if (!style.multiline) {
        const std::string_view opening = spaceBefore(text, root, 0);
        style.inner = std::string(opening);
        if (root.size() > 1) {
            const std::size_t from = itemEnd(root, 0);
            style.comma = std::string(text.substr(from, itemBegin(root, 1) - from));
        } else {
            // With one item there is no separator to copy, so a spaced colon implies ', '.
            style.comma = style.colon.ends_with(' ') ? ", " : ",";
        }
    }
    return style;
}

std::string itemText(std::string_view text, const Node& node, std::size_t index) {
    const std::size_t from = itemBegin(node, index);
    return std::string(text.substr(from, itemEnd(node, index) - from));
}

std::optional<std::string> rebuilt(std::string_view text, const Node& node, const Style& style,
                                   const std::vector<std::optional<std::string>>& items,
                                   const std::vector<Render>& added) {
    const char open = text[node.begin];
    const char close = text[node.end - 1];
    std::string out(1, open);
    std::optional<std::size_t> first;
    std::optional<std::size_t> last;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (!items[index]) {
            continue;
        }
        if (!first) {
            out += spaceBefore(text, node, 0);
            first = index;
        } else {
            // The separator before this item, as written; the items between
            // go with theirs.
            const std::size_t from = itemEnd(node, index - 1);
            // Keeping items 0 and 2 of [a, b, c], item 2 takes the ', ' after b, so the removed b
            // drops with its separator.
            out += text.substr(from, itemBegin(node, index) - from);
        }
        out += *items[index];
        last = index;
    }
    if (last) {
        // New items follow the last one as it follows what stands before it.
        const std::string_view space = spaceBefore(text, node, *last == *first ? 0 : *last);
        const std::optional<std::string> indent = indentAfter(space);
        for (const Render& render : added) {
            out += ',';
            // A one-line container with one kept item has no separator to copy, so the comma style
            // minus its comma is used.
            out += indent || *last != *first ? std::string(space)
                                             : style.comma.substr(style.comma.find(',') + 1);
            out += render(indent);
        }
        // The tail is copied from the last original item's end, so white space before the close
        // survives whether or not that item stays.
        const std::size_t from = itemEnd(node, items.size() - 1);
        out += text.substr(from, node.end - 1 - from);
    } else if (!added.empty()) {
        if (style.multiline) {
            const std::string outer = lineIndent(text, node.begin);
            // New items go one unit deeper than the line holding the opening bracket, and the
            // close returns to that line's indent.
            const std::string indent = outer + style.unit;
            for (std::size_t index = 0; index < added.size(); ++index) {
                out += index == 0 ? "" : ",";
                out += style.newline + indent + added[index](indent);
            }
            out += style.newline + outer;
        } else {
            out += style.inner;
            for (std::size_t index = 0; index < added.size(); ++index) {
                out += index == 0 ? "" : style.comma;
                out += added[index](std::nullopt);
            }
            out += style.inner;
        }
    } else if (!items.empty()) {
        return std::nullopt;  // every item removed
    } else {
        out += text.substr(node.begin + 1, node.end - node.begin - 2);
    }
    out += close;
    return out;
}

}  // namespace lumelo::jsontext
