/*
 * Formats a tap failure as one sentence naming the step and its status.
 */
#include "lumelo/music/AudioTap.h"

namespace lumelo::music {

std::string TapError::description() const {
    return "Couldn't " + action + " (error " + std::to_string(status) + ").";
}

}  // namespace lumelo::music
