#pragma once

#include <pulse/pulseaudio.h>

#include <string>

#include "lumelo/music/AudioTap.h"
#include "lumelo/music/TapProcessor.h"

namespace lumelo::music {

// Captures everything the computer plays through the sound server (PulseAudio,
// or PipeWire's server for the same protocol): a 32-bit float record stream
// from the default sink's monitor, in the sink's channel layout and rate.
// The server's callbacks, the down-mix and the analyzer run on the tap's own
// audio thread, the threaded main loop; status codes are the client
// library's error codes, negated.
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

    std::optional<TapError> start() override;
    void stop() override;
    double outputDelay() const override { return processor_.outputDelay(); }
    bool hearing() const override { return processor_.hearing(); }

    // The sink whose monitor is captured, known after a start.
    const std::string& sinkName() const { return sinkName_; }

  private:
    TapError errorFor(const char* action) const;
    bool waitFor(pa_operation* operation);
    double measureOutputLatency();

    static void contextStateChanged(pa_context* context, void* self);
    static void streamStateChanged(pa_stream* stream, void* self);
    static void streamReadable(pa_stream* stream, size_t bytes, void* self);
    static void serverEvent(pa_context* context, pa_subscription_event_type_t type,
                            uint32_t index, void* self);
    void checkDefaultSink();
    void reportFailure(const char* action, int error);

    Sinks sinks_;
    TapProcessor processor_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::string sinkName_;
    std::uint32_t sinkIndex_ = PA_INVALID_INDEX;
    std::uint32_t channels_ = 1;
    // Set once start succeeded; cleared by stop. Guarded by the loop's lock.
    bool running_ = false;
    bool failureReported_ = false;
    bool defaultQueryPending_ = false;
};

}  // namespace lumelo::music
