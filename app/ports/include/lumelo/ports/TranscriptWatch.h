#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace lumelo {

// Follows what Claude Code appends to a working session's transcript, to
// notice a turn that ended without any hook: a refused permission prompt or
// Esc leaves only an entry there. Main thread only.
class TranscriptWatch {
  public:
    virtual ~TranscriptWatch() = default;

    // Follows the transcript at `path` for `session` from its present end,
    // in place of any earlier one of that session, and calls `interrupted`
    // (on the main thread) when it records an interrupted turn. A path the
    // watch does not trust is ignored.
    virtual void follow(const std::string& session, const std::filesystem::path& path,
                        std::function<void()> interrupted) = 0;

    // Stops following the session's transcript; nothing when it is not followed.
    virtual void stop(const std::string& session) = 0;
};

}  // namespace lumelo
