/*
 * Wraps another LogoDriver and, for the five commands it wraps, reports each one to a sink stamped
 * with the clock time before passing it on unchanged. DriverCommand::describe renders a command as
 * a call-like line, such as "fade(towardLit: true, duration: 0.4000)".
 */
#include "lumelo/light/RecordingDriver.h"

#include <cstdio>

namespace lumelo {

std::string DriverCommand::describe() const {
    const char* flagText = flag ? "true" : "false";
    // hold and restoreSystemBehavior return fixed text; the other three kinds format their flag,
    // and fade also its duration to four decimals.
    char text[96];
    switch (kind) {
        case Kind::setEnabled:
            std::snprintf(text, sizeof text, "setEnabled(%s)", flagText);
            break;
        case Kind::fade:
            std::snprintf(text, sizeof text, "fade(towardLit: %s, duration: %.4f)", flagText,
                          durationS);
            break;
        case Kind::hold:
            return "hold()";
        case Kind::restoreSystemBehavior:
            return "restoreSystemBehavior()";
        case Kind::displayDidChange:
            std::snprintf(text, sizeof text, "displayDidChange(isAwake: %s)", flagText);
            break;
    }
    return text;
}

RecordingDriver::RecordingDriver(std::unique_ptr<LogoDriver> inner, Clock clock, Sink sink)
    : inner_(std::move(inner)), clock_(std::move(clock)), sink_(std::move(sink)) {}

// Without a sink nothing is recorded, but every command still reaches the inner driver.
void RecordingDriver::record(DriverCommand::Kind kind, bool flag, double durationS) {
    if (sink_) {
        sink_(DriverCommand{clock_(), kind, flag, durationS});
    }
}

// Recording comes first, so the time stamp is taken before the inner driver acts on the command.
void RecordingDriver::setEnabled(bool on) {
    record(DriverCommand::Kind::setEnabled, on);
    inner_->setEnabled(on);
}

void RecordingDriver::fade(bool towardLit, double durationS) {
    record(DriverCommand::Kind::fade, towardLit, durationS);
    inner_->fade(towardLit, durationS);
}

void RecordingDriver::hold() {
    record(DriverCommand::Kind::hold);
    inner_->hold();
}

void RecordingDriver::restoreSystemBehavior() {
    record(DriverCommand::Kind::restoreSystemBehavior);
    inner_->restoreSystemBehavior();
}

void RecordingDriver::displayDidChange(bool isAwake) {
    record(DriverCommand::Kind::displayDidChange, isAwake);
    inner_->displayDidChange(isAwake);
}

}  // namespace lumelo
