/*
 * Manages a login-start entry in the autostart folder under a given config home. registerLaunch
 * writes a desktop entry whose Exec runs the executable with one argument, status reads that entry
 * back, and unregisterLaunch deletes it. The desktop_entry helpers make Exec round-trip:
 * execProgram recovers exactly the path that quotedExec wrote. The write-side methods return
 * nothing on success and a readable message on failure.
 */
#include "lumelo/platform/XdgAutostart.h"

#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "lumelo/storage/AtomicFile.h"

namespace lumelo {

namespace fs = std::filesystem;

namespace desktop_entry {

namespace {

// The value of a desktop-entry string with its escapes (\s \n \t \r \\) resolved.
std::string unescapeString(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash takes the character after it, with s, n, t and r mapped to space or their
        // control characters and any other character, a second backslash included, standing for
        // itself; a backslash at the very end is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 's'   ? ' '
               : next == 'n' ? '\n'
               : next == 't' ? '\t'
               : next == 'r' ? '\r'
                             : next;
    }
    return out;
}

// Each doubled percent sign becomes one, reading left to right, so three in a row become two and a
// lone one, as in a field code, stays.
std::string collapsePercents(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> mainGroup(std::istream& in) {
    std::map<std::string, std::string> keys;
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        // A header switches reading on only when it is exactly the main group's header, so keys
        // under any other group are skipped until that header returns.
        if (line.starts_with('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inGroup || line.starts_with('#') || equals == std::string::npos) {
            continue;
        }
        auto trim = [](std::string text) {
            const auto first = text.find_first_not_of(" \t");
            const auto last = text.find_last_not_of(" \t");
            return first == std::string::npos ? std::string()
                                              : text.substr(first, last - first + 1);
        };
        // emplace never overwrites, so on a duplicate key the first value wins.
        keys.emplace(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
    return keys;
}

}  // namespace

// Two layers of escaping. Inside double quotes, a backslash goes before each double quote,
// backtick, dollar sign and backslash, and each percent sign is doubled; the loop below then
// doubles every backslash again, so one backslash in the path ends up as four.
std::string quotedExec(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    quoted += '"';
    // As a string value, every backslash is written twice.
    std::string written;
    for (char c : quoted) {
        written += c;
        if (c == '\\') {
            written += '\\';
        }
    }
    return written;
}

// Undoes quotedExec in reverse: string escapes, then the quoting, then the doubled percent signs.
// Only the first word is returned, so lumelo %u gives lumelo; a value of only spaces, or an
// opening quote with no closing one, gives no program.
std::optional<std::string> execProgram(const std::string& value) {
    const std::string text = unescapeString(value);
    std::string word;
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) {
        return std::nullopt;
    }
    if (text[i] == '"') {
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                ++i;
            }
            word += text[i];
        }
        if (i == text.size()) {
            return std::nullopt;  // no closing quote
        }
    } else {
        // With no later space, find returns npos and substr clips the length, so the word runs to
        // the end.
        word = text.substr(i, text.find(' ', i) - i);
    }
    return collapsePercents(word);
}

}  // namespace desktop_entry

// The file name is fixed, so instances sharing a config home share one entry whatever their
// executable.
XdgAutostart::XdgAutostart(fs::path configHome, fs::path executable, std::string argument)
    : entry_(configHome / "autostart" / "com.quarnfield.lumelo.desktop"),
      executable_(std::move(executable)),
      argument_(std::move(argument)) {}

LoginService::Status XdgAutostart::status() const {
    std::ifstream in(entry_);
    // A plain file standing where the autostart folder belongs also makes the open fail, so that
    // case reads as not registered too.
    if (!in) {
        return Status::notRegistered;
    }
    const auto keys = desktop_entry::mainGroup(in);
    auto value = [&](const char* key) {
        auto found = keys.find(key);
        return found == keys.end() ? std::string() : found->second;
    };
    if (value("Hidden") == "true" || value("X-GNOME-Autostart-enabled") == "false") {
        return Status::notRegistered;
    }
    // No Exec or an unparsable one gives no program, which never matches, so such an entry reads
    // as notFound.
    if (desktop_entry::execProgram(value("Exec")) != executable_.string()) {
        return Status::notFound;
    }
    return Status::enabled;
}

std::optional<std::string> XdgAutostart::registerLaunch() {
    std::error_code error;
    const fs::path folder = entry_.parent_path();
    // With an error_code, a failure such as a file in the folder's place becomes the message
    // below, not an exception.
    fs::create_directories(folder, error);
    if (error) {
        return "Lumelo couldn't create the folder " + folder.string() + ": " + error.message() +
               ".";
    }
    std::ostringstream entry;
    entry << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=Lumelo\n"
          << "Comment=Starts Lumelo in the tray when you log in\n"
          << "Exec=" << desktop_entry::quotedExec(executable_.string()) << " " << argument_ << "\n"
          << "Icon=com.quarnfield.lumelo\n"
          << "Terminal=false\n"
          << "X-GNOME-Autostart-enabled=true\n";
    try {
        writeFileAtomically(entry_, entry.str());
    } catch (const fs::filesystem_error& failure) {
        return "Lumelo couldn't write " + entry_.string() + ": " + failure.code().message() + ".";
    }
    return std::nullopt;
}

std::optional<std::string> XdgAutostart::unregisterLaunch() {
    std::error_code error;
    // If exists itself fails, removal is still tried and reports its own error.
    if (!fs::exists(entry_, error) && !error) {
        return std::nullopt;  // nothing to remove (also when a file blocks the folder)
    }
    fs::remove(entry_, error);
    if (error) {
        return "Lumelo couldn't remove " + entry_.string() + ": " + error.message() + ".";
    }
    return std::nullopt;
}

}  // namespace lumelo
