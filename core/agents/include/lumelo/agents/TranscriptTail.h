#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumelo {

// Reads what Claude Code appends to a session's transcript (one JSON object
// per line) and notices a turn that ended without any hook: when the user
// refuses a permission prompt or presses Esc, Claude Code writes a user entry
// whose text is "[Request interrupted by user]" (or "... for tool use") and
// runs no hook at all.
//
// Fed the appended bytes in order, in pieces of any size. Memory stays
// bounded: a line longer than maxLineBytes (Claude Code writes some of tens
// of kilobytes, none of them an interruption) is skipped, not kept. Not
// thread-safe.
class TranscriptTail {
  public:
    static constexpr std::size_t maxLineBytes = 64 * 1024;

    // Takes the next appended bytes; true when a line completed by them
    // records an interruption.
    bool append(std::string_view bytes);

    // Bytes were skipped: what follows starts in the middle of a line.
    void skipToNextLine();

  private:
    bool finishLine();

    std::string line_;
    bool skipping_ = false;
};

// Whether one transcript line is the entry of an interrupted turn: a user
// entry of the main conversation (not a subagent's) whose content is only
// interruption text.
bool isInterruption(std::string_view line) noexcept;

}  // namespace lumelo
