/*
 * Adds and removes a marked block of ssh client configuration that sets up a RemoteForward for one
 * host, and refuses files it cannot read safely. Blocks are recognised by their first and last
 * comment lines, built from the host name; findBlock() locates one by walking the lines from
 * linesOf(). adding() first runs checkUsersLines(), which splits directives as ssh would and
 * rejects a user's Host block already forwarding for that host. It then appends text() after a
 * blank line. removing() cuts the span out again and drops that blank line. Problems are thrown as
 * Refused, with a sentence that reads on after the file's name.
 */
#include "lumelo/agents/SshHostBlock.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace lumelo::ssh_host_block {

namespace {

std::string beginLine(std::string_view host) {
    const std::string name(host);
    return "# Lumelo's lines for " + name + ": its agents reach Lumelo here (lumelo remote ssh " +
           name + " --remove)";
}

// Matching only up to the colon lets a block be found whatever its first line says after the
// colon.
std::string beginPrefix(std::string_view host) {
    return "# Lumelo's lines for " + std::string(host) + ":";
}

std::string endLine(std::string_view host) {
    return "# End of Lumelo's lines for " + std::string(host);
}

// One line of the text: where it starts and ends (the line feed excluded)
// and where the next begins.
struct Line {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
    std::string_view text;
};

// end excludes the line feed while next points past it; a final line without a feed ends at the
// size, and empty text gives no lines. For a, line feed, b this gives {0,1,2} and {2,3,3}.
std::vector<Line> linesOf(std::string_view config) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < config.size()) {
        const std::size_t feed = config.find('\n', at);
        const std::size_t end = feed == std::string_view::npos ? config.size() : feed;
        const std::size_t next = feed == std::string_view::npos ? config.size() : feed + 1;
        lines.push_back({at, end, next, config.substr(at, end - at)});
        at = next;
    }
    return lines;
}

bool isBlank(char c) {
    // A carriage return counts as blank, so CRLF files trim to the same text as LF ones.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string lowered(std::string_view text) {
    std::string low(text);
    std::transform(low.begin(), low.end(), low.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return low;
}

// The keyword of a configuration line, in lower case, and its arguments as
// ssh splits them (quotes taken off); nothing for a blank line or a comment.
struct Directive {
    std::string keyword;
    std::vector<std::string> arguments;
};

std::optional<Directive> directiveOf(std::string_view line, std::size_t number) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') {
        return std::nullopt;
    }
    std::size_t at = 0;
    // The keyword ends at a blank or an equals sign, and one '=' is then dropped, so Host=x, Host
    // = x and Host x give the same directive.
    while (at < line.size() && !isBlank(line[at]) && line[at] != '=') {
        ++at;
    }
    Directive directive{lowered(line.substr(0, at)), {}};
    line.remove_prefix(at);
    line = trimmed(line);
    if (!line.empty() && line.front() == '=') {
        line.remove_prefix(1);
    }
    std::string word;
    bool quoted = false;
    bool inWord = false;
    // Quotes toggle quoting and are dropped, and blanks outside quotes split words; a lone pair of
    // quotes still yields one empty argument, because it sets inWord.
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && isBlank(c)) {
            if (inWord) {
                directive.arguments.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        throw Refused("has a quote that isn't closed on line " + std::to_string(number) +
                      ", so Lumelo left it alone. Close it, then try again.");
    }
    if (inWord) {
        directive.arguments.push_back(std::move(word));
    }
    return directive;
}

bool namesHost(const std::vector<std::string>& patterns, std::string_view host) {
    const std::string name = lowered(host);
    // Comparison is literal apart from case, so a wildcard such as * does not count as naming the
    // host.
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return lowered(pattern) == name; });
}

// Where Lumelo's block for `host` is: from the first byte of its first line
// to the byte after its last line's feed.
struct Span {
    std::size_t begin;
    std::size_t end;
};

std::optional<Span> findBlock(std::string_view config, std::string_view host) {
    const auto lines = linesOf(config);
    const std::string begin = beginPrefix(host);
    const std::string end = endLine(host);
    // The first begin line either returns its span or throws: meeting another begin line, or the
    // end of the text, before the end line is refused rather than guessed at.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!trimmed(lines[i].text).starts_with(begin)) {
            continue;
        }
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            if (trimmed(lines[j].text) == end) {
                return Span{lines[i].begin, lines[j].next};
            }
            if (trimmed(lines[j].text).starts_with("# Lumelo's lines for ")) {
                break;
            }
        }
        throw Refused("has Lumelo's lines for " + std::string(host) + " from line " +
                      std::to_string(i + 1) + " without their last line, \"" + end +
                      "\", so Lumelo left it alone. Put that line back or remove the lines "
                      "by hand.");
    }
    return std::nullopt;
}

// Throws Refused when the text isn't a configuration Lumelo can read, or a
// Host block of the user's naming `host` already forwards something.
void checkUsersLines(std::string_view config, std::string_view host) {
    if (config.find('\0') != std::string_view::npos) {
        throw Refused("holds a NUL byte, so Lumelo left it alone.");
    }
    const auto lines = linesOf(config);
    // inHostsBlock is set by each Host line and cleared by Match, so a RemoteForward counts only
    // under the user's Host line for this host.
    bool inHostsBlock = false;
    bool inLumelos = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trimmed(lines[i].text);
        if (line.starts_with("# Lumelo's lines for ")) {
            inLumelos = true;
        } else if (line.starts_with("# End of Lumelo's lines for ")) {
            inLumelos = false;
        }
        // Called before the inLumelos check, so an unclosed quote is refused even inside Lumelo's
        // own lines.
        const auto directive = directiveOf(line, i + 1);
        if (!directive || inLumelos) {
            continue;
        }
        if (directive->keyword == "host") {
            inHostsBlock = namesHost(directive->arguments, host);
        } else if (directive->keyword == "match") {
            inHostsBlock = false;
        } else if (inHostsBlock && directive->keyword == "remoteforward") {
            const std::string name(host);
            throw Refused("already has a RemoteForward for " + name + " (line " +
                          std::to_string(i + 1) +
                          "), so Lumelo left it alone. Add the RemoteForward and "
                          "StreamLocalBindUnlink lines that `lumelo remote ssh " +
                          name + "` prints to that block by hand.");
        }
    }
}

// A path as one argument of a configuration line.
std::string argument(const std::string& path) {
    // Only a space or tab triggers quoting, so directiveOf splits the path back into one argument.
    return path.find_first_of(" \t") == std::string::npos ? path : "\"" + path + "\"";
}

}  // namespace

bool isPlainHost(std::string_view host) {
    if (host.empty() || host.front() == '-') {
        return false;
    }
    // Bytes from 0x80 up pass, so UTF-8 names are accepted; a leading dash or an empty name is
    // refused.
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '%' ||
               c >= 0x80;
    });
}

std::string text(std::string_view host, const Forward& forward) {
    return beginLine(host) + "\nHost " + std::string(host) + "\n    RemoteForward " +
           argument(forward.remoteSocket) + " " + argument(forward.localSocket) +
           "\n    StreamLocalBindUnlink yes\n" + endLine(host) + "\n";
}

bool contains(std::string_view config, std::string_view host) {
    try {
        return findBlock(config, host).has_value();
    } catch (const Refused&) {
        // A begin line without its end counts as present rather than absent.
        return true;
    }
}

std::string adding(std::string_view config, std::string_view host, const Forward& forward) {
    checkUsersLines(config, host);
    if (findBlock(config, host)) {
        return std::string(config);
    }
    std::string result(config);
    // Non-empty text gets a line feed if it lacks one, then a blank line: a becomes a, line feed,
    // line feed, then the block.
    if (!result.empty()) {
        if (result.back() != '\n') {
            result += '\n';
        }
        result += '\n';
    }
    return result + text(host, forward);
}

std::optional<std::string> removing(std::string_view config, std::string_view host,
                                    const std::optional<std::string>& before) {
    const auto block = findBlock(config, host);
    if (!block) {
        return std::nullopt;
    }
    std::string head(config.substr(0, block->begin));
    // Only one line feed goes, the blank line adding() put before the block.
    if (head.ends_with("\n\n")) {
        head.pop_back();  // the blank line added before the block
    }
    std::string result = head + std::string(config.substr(block->end));
    // When adding() had to supply a final line feed, this match gives back the original text
    // exactly.
    if (before && result == *before + "\n") {
        return *before;
    }
    return result;
}

}  // namespace lumelo::ssh_host_block
