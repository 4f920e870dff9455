#pragma once

#include <string>

namespace lumelo::music {

// What music capture is doing. Equal when case and payload are equal.
class CaptureStatus {
  public:
    enum class Kind { listening, failed, off };

    static CaptureStatus off() { return CaptureStatus(Kind::off, false, {}); }
    static CaptureStatus listening(bool hearingSound) {
        return CaptureStatus(Kind::listening, hearingSound, {});
    }
    static CaptureStatus failed(std::string message) {
        return CaptureStatus(Kind::failed, false, std::move(message));
    }

    Kind kind() const { return kind_; }
    // While listening: sound was seen during the last second of audio.
    bool hearingSound() const { return hearingSound_; }
    // When failed: the error's description.
    const std::string& message() const { return message_; }

    bool operator==(const CaptureStatus&) const = default;

  private:
    CaptureStatus(Kind kind, bool hearingSound, std::string message)
        : kind_(kind), hearingSound_(hearingSound), message_(std::move(message)) {}

    Kind kind_;
    bool hearingSound_;
    std::string message_;
};

}  // namespace lumelo::music
