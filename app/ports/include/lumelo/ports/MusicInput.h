#pragma once

#include <functional>
#include <memory>

#include "lumelo/music/MusicListener.h"

namespace lumelo {

// Music as the application model drives it: switched on and off with the
// music effect. The capture plugs in here (on Linux, the sound server's);
// without one the model has no music.
class MusicInput {
  public:
    virtual ~MusicInput() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // The capture's own listener, whose status and output delay the views
    // show; none in stand-ins.
    virtual const music::MusicListener* capture() const { return nullptr; }
};

// Builds the input with the two callbacks it feeds: a beat's strength and
// each loudness value, both 0...1.
using MusicInputFactory = std::function<std::unique_ptr<MusicInput>(
    std::function<void(double)> onBeat, std::function<void(double)> onLoudness)>;

}  // namespace lumelo
