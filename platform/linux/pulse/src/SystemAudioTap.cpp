#include "lumelo/platform/SystemAudioTap.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "lumelo/music/TapProcessor.h"

namespace lumelo::music {

namespace {

constexpr const char* listenAction = "listen to system audio";
constexpr const char* findOutputAction = "find the audio output";
constexpr const char* setUpAction = "set up audio listening";
constexpr const char* readFormatAction = "read the audio format";
constexpr const char* startAction = "start listening";

// Holds the threaded loop's lock for a scope.
class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

}  // namespace

// The sound-server connection behind a SystemAudioTap, kept out of its header
// so that users of the tap do not see the client library. A start is a chain
// of requests whose answers arrive on the loop's thread: connect, ask for the
// default sink, for its format, subscribe to changes, connect the record
// stream (paused), read the latency. Then the stream runs exactly while some
// program's stream plays into the sink, which the server's sink-input events
// tell. Nothing waits for the server on the caller's thread, so a frozen
// server cannot freeze the caller.
class SystemAudioTap::Session {
  public:
    explicit Session(Sinks sinks);
    ~Session();

    void start();
    void stop();
    double outputDelay() const { return processor_.outputDelay(); }
    const std::string& sinkName() const { return sinkName_; }

  private:
    enum class Phase { idle, starting, running, ended };

    int errorNumber() const;
    void fail(const char* action, int error);
    void finishStart(const std::optional<TapError>& error);
    void askForDefaultSink();
    void askForSink(const std::string& name);
    void connectStream();
    void askForLatency();
    void started();
    void checkPlayback();
    void receive(bool on);

    static void contextStateChanged(pa_context* context, void* self);
    static void gotServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void gotSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void gotLatency(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void gotSinkInput(pa_context* context, const pa_sink_input_info* info, int eol,
                             void* self);
    static void resumed(pa_stream* stream, int success, void* self);
    static void streamStateChanged(pa_stream* stream, void* self);
    static void streamReadable(pa_stream* stream, size_t bytes, void* self);
    static void serverEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                            void* self);
    void checkDefaultSink();
    void reportFailure(const char* action, int error);

    Sinks sinks_;
    TapProcessor processor_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    // What the requests of a start found; the loop's thread, or the lock.
    std::string sinkName_;
    std::uint32_t sinkIndex_ = PA_INVALID_INDEX;
    pa_sample_spec sinkFormat_{};
    pa_channel_map sinkMap_{};
    std::string monitor_;
    pa_usec_t latencyUs_ = 0;
    std::uint32_t channels_ = 1;
    // Guarded by the loop's lock.
    Phase phase_ = Phase::idle;
    bool failureReported_ = false;
    bool defaultQueryPending_ = false;
    // Whether something plays into the sink: asked of the server after each
    // sink-input event, one question at a time.
    bool playbackQueryPending_ = false;
    bool playbackQueryAgain_ = false;
    bool playbackFound_ = false;
    // The stream is asked to run (else it is paused), and it does run: audio
    // that arrives while it does not is what was left over from before the
    // pause, and is dropped.
    bool receiving_ = false;
    bool resumed_ = false;
};

SystemAudioTap::Session::Session(Sinks sinks)
    : sinks_(std::move(sinks)), processor_(sinks_.onBeat, sinks_.onLoudness, sinks_.onHearing) {}

SystemAudioTap::Session::~Session() {
    stop();
}

int SystemAudioTap::Session::errorNumber() const {
    return context_ ? pa_context_errno(context_) : PA_ERR_INTERNAL;
}

void SystemAudioTap::Session::start() {
    phase_ = Phase::starting;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) {
        finishStart(TapError{listenAction, -PA_ERR_INTERNAL});
        return;
    }
    pa_threaded_mainloop_set_name(loop_, threadLabel);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Lumelo");
    if (!context_) {
        finishStart(TapError{listenAction, -PA_ERR_INTERNAL});
        return;
    }
    pa_context_set_state_callback(context_, &contextStateChanged, this);
    // The loop does not run yet: nothing else touches the context.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        finishStart(TapError{listenAction, -errorNumber()});
        return;
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
        finishStart(TapError{listenAction, -PA_ERR_INTERNAL});
    }
}

// A step of the start failed, or the running capture broke. Lock held.
void SystemAudioTap::Session::fail(const char* action, int error) {
    if (phase_ == Phase::starting) {
        finishStart(TapError{action, -error});
    } else {
        reportFailure(listenAction, error);
    }
}

void SystemAudioTap::Session::finishStart(const std::optional<TapError>& error) {
    if (phase_ != Phase::starting) {
        return;
    }
    phase_ = error ? Phase::ended : Phase::running;
    if (sinks_.onStarted) {
        sinks_.onStarted(error);
    }
}

void SystemAudioTap::Session::contextStateChanged(pa_context* context, void* self) {
    auto* tap = static_cast<Session*>(self);
    const auto state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY && tap->phase_ == Phase::starting) {
        tap->askForDefaultSink();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        tap->fail(listenAction, pa_context_errno(context));
    }
}

// Find the output: the default sink, then its layout, rate and monitor.
void SystemAudioTap::Session::askForDefaultSink() {
    pa_operation* operation = pa_context_get_server_info(context_, &gotServerInfo, this);
    if (!operation) {
        fail(findOutputAction, errorNumber());
        return;
    }
    pa_operation_unref(operation);
}

void SystemAudioTap::Session::gotServerInfo(pa_context*, const pa_server_info* info, void* self) {
    auto* tap = static_cast<Session*>(self);
    if (tap->phase_ != Phase::starting) {
        return;
    }
    if (!info) {
        tap->fail(findOutputAction, tap->errorNumber());
    } else if (!info->default_sink_name || !*info->default_sink_name) {
        tap->fail(findOutputAction, 0);
    } else {
        tap->askForSink(info->default_sink_name);
    }
}

void SystemAudioTap::Session::askForSink(const std::string& name) {
    sinkName_ = name;
    monitor_.clear();
    pa_operation* operation =
        pa_context_get_sink_info_by_name(context_, name.c_str(), &gotSinkInfo, this);
    if (!operation) {
        fail(findOutputAction, errorNumber());
        return;
    }
    pa_operation_unref(operation);
}

void SystemAudioTap::Session::gotSinkInfo(pa_context*, const pa_sink_info* info, int eol,
                                          void* self) {
    auto* tap = static_cast<Session*>(self);
    if (tap->phase_ != Phase::starting) {
        return;
    }
    if (eol == 0 && info) {
        tap->sinkIndex_ = info->index;
        tap->sinkFormat_ = info->sample_spec;
        tap->sinkMap_ = info->channel_map;
        tap->monitor_ = info->monitor_source_name ? info->monitor_source_name : "";
        return;
    }
    if (eol < 0) {
        tap->fail(findOutputAction, tap->errorNumber());
    } else if (tap->monitor_.empty()) {
        tap->fail(findOutputAction, 0);
    } else {
        tap->connectStream();
    }
}

// Follow changes of the default output, and record from the monitor in the
// sink's layout and rate.
void SystemAudioTap::Session::connectStream() {
    pa_context_set_subscribe_callback(context_, &serverEvent, this);
    pa_operation* subscribed =
        pa_context_subscribe(context_,
                             static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                                 PA_SUBSCRIPTION_MASK_SINK |
                                                                 PA_SUBSCRIPTION_MASK_SINK_INPUT),
                             nullptr, nullptr);
    if (!subscribed) {
        fail(setUpAction, errorNumber());
        return;
    }
    pa_operation_unref(subscribed);

    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, sinkFormat_.rate, sinkFormat_.channels};
    const pa_channel_map* map = pa_channel_map_valid(&sinkMap_) ? &sinkMap_ : nullptr;
    stream_ = pa_stream_new(context_, "Lumelo Listener", &sampleFormat, map);
    if (!stream_) {
        fail(setUpAction, errorNumber());
        return;
    }
    const pa_sample_spec* format = pa_stream_get_sample_spec(stream_);
    if (!format) {
        fail(readFormatAction, PA_ERR_INTERNAL);
        return;
    }
    channels_ = std::max<std::uint32_t>(1, format->channels);
    processor_.reset(format->rate);

    pa_stream_set_state_callback(stream_, &streamStateChanged, this);
    pa_stream_set_read_callback(stream_, &streamReadable, this);
    const auto fragmentBytes = static_cast<std::uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>(fragmentS * PA_USEC_PER_SEC), format));
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = fragmentBytes;
    // DONT_MOVE: when the monitor goes away the stream ends instead of being
    // moved to some other source, a microphone perhaps. START_CORKED: it runs
    // once something is found playing.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                      PA_STREAM_DONT_MOVE | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(stream_, monitor_.c_str(), &attr, flags) < 0) {
        fail(startAction, errorNumber());
    }
}

void SystemAudioTap::Session::streamStateChanged(pa_stream* stream, void* self) {
    auto* tap = static_cast<Session*>(self);
    const auto state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && tap->phase_ == Phase::starting) {
        tap->askForLatency();
    } else if (!PA_STREAM_IS_GOOD(state)) {
        tap->fail(startAction, pa_context_errno(pa_stream_get_context(stream)));
    }
}

// Our small fragments also shorten the sink's own buffering, so its latency
// is read once the stream runs.
void SystemAudioTap::Session::askForLatency() {
    latencyUs_ = 0;
    pa_operation* operation =
        pa_context_get_sink_info_by_index(context_, sinkIndex_, &gotLatency, this);
    if (!operation) {
        started();  // the delay counts 0
        return;
    }
    pa_operation_unref(operation);
}

void SystemAudioTap::Session::started() {
    finishStart(std::nullopt);
    checkPlayback();
}

// The sink's latency. A sink that adjusts its buffer reports the latency it
// is configured for, which is how far ahead of the speakers it renders what
// reaches its monitor; the current fill it reports swings between nothing and
// that. Sinks of fixed latency report only the fill.
void SystemAudioTap::Session::gotLatency(pa_context*, const pa_sink_info* info, int eol,
                                         void* self) {
    auto* tap = static_cast<Session*>(self);
    if (tap->phase_ != Phase::starting) {
        return;
    }
    if (eol == 0 && info) {
        tap->latencyUs_ = info->configured_latency > 0 ? info->configured_latency : info->latency;
        return;
    }
    tap->processor_.setOutputDelay(static_cast<double>(tap->latencyUs_) / PA_USEC_PER_SEC);
    tap->started();
}

// Audio thread: asks which streams play into the sink. Events that come while
// a question is out ask once more when it is answered.
void SystemAudioTap::Session::checkPlayback() {
    if (phase_ != Phase::running) {
        return;
    }
    if (playbackQueryPending_) {
        playbackQueryAgain_ = true;
        return;
    }
    playbackQueryPending_ = true;
    playbackFound_ = false;
    pa_operation* operation = pa_context_get_sink_input_info_list(context_, &gotSinkInput, this);
    if (!operation) {
        playbackQueryPending_ = false;
        return;
    }
    pa_operation_unref(operation);
}

// A stream plays into the sink unless it is paused (corked); our own record
// stream is a source output, not among them.
void SystemAudioTap::Session::gotSinkInput(pa_context*, const pa_sink_input_info* info, int eol,
                                           void* self) {
    auto* tap = static_cast<Session*>(self);
    if (eol == 0 && info) {
        if (info->sink == tap->sinkIndex_ && !info->corked) {
            tap->playbackFound_ = true;
        }
        return;
    }
    tap->playbackQueryPending_ = false;
    if (tap->phase_ != Phase::running) {
        return;
    }
    if (eol > 0) {
        tap->receive(tap->playbackFound_);
    }
    if (tap->playbackQueryAgain_) {
        tap->playbackQueryAgain_ = false;
        tap->checkPlayback();
    }
}

// Runs or pauses the record stream. Paused, the analysis hears nothing and
// the loudness falls to 0; resumed, what the server still held from before
// the pause is flushed, and audio counts from the server's answer on.
void SystemAudioTap::Session::receive(bool on) {
    if (on == receiving_ || !stream_) {
        return;
    }
    receiving_ = on;
    resumed_ = false;
    if (!on) {
        processor_.pause();
    } else if (pa_operation* flushed = pa_stream_flush(stream_, nullptr, nullptr)) {
        pa_operation_unref(flushed);
    }
    pa_operation* operation = pa_stream_cork(stream_, on ? 0 : 1, on ? &resumed : nullptr, this);
    if (!operation) {
        reportFailure(listenAction, errorNumber());
        return;
    }
    pa_operation_unref(operation);
}

void SystemAudioTap::Session::resumed(pa_stream*, int success, void* self) {
    auto* tap = static_cast<Session*>(self);
    if (success && tap->receiving_) {
        tap->resumed_ = true;
    }
}

void SystemAudioTap::Session::stop() {
    if (!loop_) {
        return;
    }
    {
        LoopLock lock(loop_);
        phase_ = Phase::ended;
        if (stream_) {
            // Answers still on their way find no stream to act on.
            receiving_ = false;
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

void SystemAudioTap::Session::reportFailure(const char* action, int error) {
    if (phase_ != Phase::running || failureReported_) {
        return;
    }
    failureReported_ = true;
    if (sinks_.onFailure) {
        sinks_.onFailure(TapError{action, -error});
    }
}

void SystemAudioTap::Session::streamReadable(pa_stream* stream, size_t, void* self) {
    auto* tap = static_cast<Session*>(self);
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        if (!tap->resumed_) {
            pa_stream_drop(stream);
            continue;
        }
        // A hole (no data) is skipped like any delivery without data.
        const InputBuffer buffer{static_cast<const float*>(data), tap->channels_,
                                 static_cast<std::uint32_t>(bytes)};
        tap->processor_.deliver(std::span(&buffer, 1));
        pa_stream_drop(stream);
    }
}

void SystemAudioTap::Session::serverEvent(pa_context*, pa_subscription_event_type_t type, uint32_t,
                                          void* self) {
    auto* tap = static_cast<Session*>(self);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_SINK) {
        tap->checkDefaultSink();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
        tap->checkPlayback();
    }
}

// Audio thread: asks for the current default sink and reports a change of it.
void SystemAudioTap::Session::checkDefaultSink() {
    if (phase_ != Phase::running || defaultQueryPending_) {
        return;
    }
    defaultQueryPending_ = true;
    auto* operation = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* self) {
            auto* tap = static_cast<Session*>(self);
            tap->defaultQueryPending_ = false;
            if (tap->phase_ != Phase::running || !info) {
                return;
            }
            const std::string current = info->default_sink_name ? info->default_sink_name : "";
            if (current != tap->sinkName_ && tap->sinks_.onOutputChange) {
                tap->phase_ = Phase::ended;  // report it once; the listener restarts us
                tap->sinks_.onOutputChange();
            }
        },
        this);
    if (operation) {
        pa_operation_unref(operation);
    } else {
        defaultQueryPending_ = false;
    }
}

SystemAudioTap::SystemAudioTap(Sinks sinks)
    : session_(std::make_unique<Session>(std::move(sinks))) {}

SystemAudioTap::~SystemAudioTap() = default;

void SystemAudioTap::start() {
    session_->start();
}

void SystemAudioTap::stop() {
    session_->stop();
}

double SystemAudioTap::outputDelay() const {
    return session_->outputDelay();
}

const std::string& SystemAudioTap::sinkName() const {
    return session_->sinkName();
}

}  // namespace lumelo::music
