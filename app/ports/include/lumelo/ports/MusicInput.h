#pragma once

#include <functional>
#include <memory>

#include "lumelo/music/MusicListener.h"

namespace lumelo {

// The music capture front end as the application model drives it. The
// capture itself plugs in here; until then the model has no listener.
class MusicListener {
  public:
    virtual ~MusicListener() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // The capture's own listener, whose status and output delay the views
    // show; none in stand-ins.
    virtual const music::MusicListener* capture() const { return nullptr; }
};

// Builds the listener with the two callbacks it feeds: a beat's strength and
// each loudness value, both 0...1.
using MusicListenerFactory = std::function<std::unique_ptr<MusicListener>(
    std::function<void(double)> onBeat, std::function<void(double)> onLoudness)>;

}  // namespace lumelo
