#pragma once

#include <functional>
#include <memory>

#include "lumelo/music/CaptureStatus.h"
#include "lumelo/runtime/Observable.h"

namespace lumelo {

// Music as the application model drives it: switched on and off with the
// music effect. The capture plugs in here (on Linux, the sound server's);
// without one the model has no music.
class MusicInput {
  public:
    virtual ~MusicInput() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // What the capture is doing, and the latency of the output as measured
    // by its last start, in seconds; the views show both.
    virtual const Observable<music::CaptureStatus>& status() const = 0;
    virtual const Observable<double>& outputDelayS() const = 0;
};

// Builds the input with the two callbacks it feeds: a beat's strength and
// each loudness value, both 0...1.
using MusicInputFactory = std::function<std::unique_ptr<MusicInput>(
    std::function<void(double)> onBeat, std::function<void(double)> onLoudness)>;

}  // namespace lumelo
