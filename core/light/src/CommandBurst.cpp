/*
 * Reduces a burst of commands to the fewest that leave the light in the same state. add keeps the
 * latest brightness and effect, the last explicit on or off, whether an odd number of toggles
 * followed it, and whether any open came. take emits that net list in a fixed order and empties
 * the burst.
 */
#include "lumelo/light/CommandBurst.h"

#include <utility>

namespace lumelo {

void CommandBurst::add(const GlowCommand& command) {
    ++count_;
    switch (command.kind()) {
        case GlowCommand::Kind::setOn:
            switchedOn_ = command.isOn();
            // An explicit switch setting overrides any toggles before it, so their count restarts.
            flipped_ = false;
            break;
        case GlowCommand::Kind::effect:
            effect_ = command;
            switchedOn_ = true;
            flipped_ = false;
            break;
        case GlowCommand::Kind::brightness:
            brightness_ = command;
            switchedOn_ = true;
            flipped_ = false;
            break;
        case GlowCommand::Kind::toggle:
            // Toggles cancel in pairs: two toggles leave the switch as it was.
            flipped_ = !flipped_;
            break;
        case GlowCommand::Kind::open:
            open_ = true;
            break;
    }
}

std::vector<GlowCommand> CommandBurst::take() {
    std::vector<GlowCommand> net;
    // The brightness and the effect first: each switches the light on, so
    // the switch's own setting must come after them.
    if (brightness_) {
        net.push_back(*brightness_);
    }
    if (effect_) {
        net.push_back(*effect_);
    }
    if (switchedOn_) {
        // Later toggles fold into the setting, e.g. on then one toggle gives setOn(false).
        net.push_back(GlowCommand::setOn(*switchedOn_ != flipped_));
    } else if (flipped_) {
        net.push_back(GlowCommand::toggle());
    }
    if (open_) {
        net.push_back(GlowCommand::open());
    }
    *this = CommandBurst();
    return net;
}

}  // namespace lumelo
