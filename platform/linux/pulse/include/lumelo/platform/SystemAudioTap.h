#pragma once

#include <memory>
#include <string>

#include "lumelo/music/AudioTap.h"

namespace lumelo::music {

// Captures everything the computer plays through the sound server (PulseAudio,
// or PipeWire's server for the same protocol): a 32-bit float record stream
// from the default sink's monitor, in the sink's channel layout and rate.
// The server's callbacks, the down-mix and the analyzer run on the tap's own
// audio thread, the threaded main loop; status codes are the client
// library's error codes, negated. A start returns at once; the server's
// answers arrive on the audio thread.
//
// Audio flows only while something plays into the sink: while no stream of
// any program plays there (none, or all paused), the record stream is
// paused and neither the server nor the audio thread wakes for silence.
class SystemAudioTap final : public AudioTap {
  public:
    // The audio thread's label; the system keeps its first 15 characters.
    static constexpr const char* threadLabel = "com.quarnfield.lumelo.audio";
    // Audio is fetched in pieces of about this length. The sink's own buffer
    // shrinks to it when nothing asks for less: 50 ms keeps the sound server's
    // wake-ups and ours few, and measured no later than 10 ms pieces.
    static constexpr double fragmentS = 0.05;

    explicit SystemAudioTap(Sinks sinks);
    ~SystemAudioTap() override;

    SystemAudioTap(const SystemAudioTap&) = delete;
    SystemAudioTap& operator=(const SystemAudioTap&) = delete;

    void start() override;
    void stop() override;
    double outputDelay() const override;

    // The sink whose monitor is captured, known after a start.
    const std::string& sinkName() const;

  private:
    class Session;
    std::unique_ptr<Session> session_;
};

}  // namespace lumelo::music
