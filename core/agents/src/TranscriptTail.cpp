/*
 * Follows a growing JSON Lines transcript in chunks and reports when a completed line is a user
 * entry whose content is only an interruption notice. append() buffers bytes up to each line feed
 * and hands each complete line to finishLine() for testing. Lines over maxLineBytes are dropped
 * and skipped to their end. isInterruption() parses only lines that contain the notice text and
 * answers false for anything malformed or deeper than 16 levels.
 */
#include "lumelo/agents/TranscriptTail.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace lumelo {

namespace {

using nlohmann::json;

constexpr std::string_view interruptionText = "[Request interrupted by user";

bool isInterruptionText(const json& text) {
    return text.is_string() && text.get_ref<const std::string&>().starts_with(interruptionText);
}

bool isInterruptionBlock(const json& block) {
    return block.is_object() && block.value("type", "") == "text" && block.contains("text") &&
           isInterruptionText(block["text"]);
}

bool isInterruptionEntry(const json& entry) {
    // Sidechain entries are excluded; content may be a string or a non-empty array whose blocks
    // are all notice texts.
    if (!entry.is_object() || entry.value("type", "") != "user" ||
        entry.value("isSidechain", false) == true || !entry.contains("message") ||
        !entry["message"].is_object()) {
        return false;
    }
    const json& message = entry["message"];
    if (message.value("role", "") != "user" || !message.contains("content")) {
        return false;
    }
    const json& content = message["content"];
    if (content.is_string()) {
        return isInterruptionText(content);
    }
    return content.is_array() && !content.empty() &&
           std::all_of(content.begin(), content.end(), isInterruptionBlock);
}

}  // namespace

bool TranscriptTail::append(std::string_view bytes) {
    bool interrupted = false;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const auto piece = bytes.substr(0, end);
        if (!skipping_) {
            // The partial line is discarded and skipping_ holds until the next line feed, so the
            // buffer stays bounded.
            if (line_.size() + piece.size() > maxLineBytes) {
                line_.clear();
                skipping_ = true;
            } else {
                line_.append(piece);
            }
        }
        // A chunk ending mid-line leaves its partial text in line_ for the next append.
        if (end == std::string_view::npos) {
            break;
        }
        // Several lines may end in one chunk; the result is true if any was an interruption.
        interrupted = finishLine() || interrupted;
        bytes.remove_prefix(end + 1);
    }
    return interrupted;
}

void TranscriptTail::skipToNextLine() {
    line_.clear();
    skipping_ = true;
}

bool TranscriptTail::finishLine() {
    // A skipped line is never tested, even if its tail looks like one.
    const bool interrupted = !skipping_ && isInterruption(line_);
    line_.clear();
    skipping_ = false;
    return interrupted;
}

bool isInterruption(std::string_view line) noexcept {
    // Most lines are long and unrelated; only parse those that could be one.
    if (line.find(interruptionText) == std::string_view::npos) {
        return false;
    }
    // An interruption entry is shallow; anything deeper is not one and would
    // only cost stack to take apart.
    const json::parser_callback_t shallow = [](int depth, json::parse_event_t, json&) {
        if (depth > 16) {
            throw std::length_error("too deep");
        }
        return true;
    };
    try {
        // With allow_exceptions false, malformed text yields a discarded value, which
        // isInterruptionEntry rejects.
        return isInterruptionEntry(json::parse(line, shallow, false));
    } catch (...) {
        return false;  // too deep, or a member of an unexpected type
    }
}

}  // namespace lumelo
