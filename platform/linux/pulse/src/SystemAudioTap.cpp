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

struct ServerReply {
    pa_threaded_mainloop* loop;
    std::string defaultSink{};
    bool done = false;
};

struct SinkReply {
    pa_threaded_mainloop* loop;
    bool found = false;
    std::uint32_t index = PA_INVALID_INDEX;
    pa_sample_spec sampleFormat{};
    pa_channel_map map{};
    std::string monitor{};
    pa_usec_t latencyUs = 0;
    pa_usec_t configuredLatencyUs = 0;
};

void gotServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* reply = static_cast<ServerReply*>(userdata);
    if (info && info->default_sink_name) {
        reply->defaultSink = info->default_sink_name;
    }
    reply->done = true;
    pa_threaded_mainloop_signal(reply->loop, 0);
}

void gotSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* reply = static_cast<SinkReply*>(userdata);
    if (eol == 0 && info) {
        reply->found = true;
        reply->index = info->index;
        reply->sampleFormat = info->sample_spec;
        reply->map = info->channel_map;
        reply->monitor = info->monitor_source_name ? info->monitor_source_name : "";
        reply->latencyUs = info->latency;
        reply->configuredLatencyUs = info->configured_latency;
        return;
    }
    pa_threaded_mainloop_signal(reply->loop, 0);
}

}  // namespace

// The sound-server connection behind a SystemAudioTap, kept out of its header
// so that users of the tap do not see the client library.
class SystemAudioTap::Session {
  public:
    explicit Session(Sinks sinks);
    ~Session();

    std::optional<TapError> start();
    void stop();
    double outputDelay() const { return processor_.outputDelay(); }
    bool hearing() const { return processor_.hearing(); }
    const std::string& sinkName() const { return sinkName_; }

  private:
    TapError errorFor(const char* action) const;
    bool waitFor(pa_operation* operation);
    double measureOutputLatency();

    static void contextStateChanged(pa_context* context, void* self);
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
    std::string sinkName_;
    std::uint32_t sinkIndex_ = PA_INVALID_INDEX;
    std::uint32_t channels_ = 1;
    // Set once start succeeded; cleared by stop. Guarded by the loop's lock.
    bool running_ = false;
    bool failureReported_ = false;
    bool defaultQueryPending_ = false;
};

SystemAudioTap::Session::Session(Sinks sinks)
    : sinks_(std::move(sinks)), processor_(sinks_.onBeat, sinks_.onLoudness) {}

SystemAudioTap::Session::~Session() {
    stop();
}

TapError SystemAudioTap::Session::errorFor(const char* action) const {
    const int error = context_ ? pa_context_errno(context_) : PA_ERR_INTERNAL;
    return {action, -error};
}

// Waits (lock held) for an operation whose callback signals the loop.
bool SystemAudioTap::Session::waitFor(pa_operation* operation) {
    if (!operation) {
        return false;
    }
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_threaded_mainloop_wait(loop_);
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

std::optional<TapError> SystemAudioTap::Session::start() {
    // Connect to the sound server.
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) {
        return TapError{listenAction, -PA_ERR_INTERNAL};
    }
    pa_threaded_mainloop_set_name(loop_, threadLabel);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Lumelo");
    if (!context_) {
        return TapError{listenAction, -PA_ERR_INTERNAL};
    }
    pa_context_set_state_callback(context_, &contextStateChanged, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return errorFor(listenAction);
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
        return TapError{listenAction, -PA_ERR_INTERNAL};
    }
    LoopLock lock(loop_);
    for (;;) {
        const auto state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) {
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            return errorFor(listenAction);
        }
        pa_threaded_mainloop_wait(loop_);
    }

    // Find the output: the default sink, its layout, rate and monitor.
    ServerReply server{.loop = loop_};
    if (!waitFor(pa_context_get_server_info(context_, &gotServerInfo, &server))) {
        return errorFor(findOutputAction);
    }
    if (server.defaultSink.empty()) {
        return TapError{findOutputAction, 0};
    }
    SinkReply sink{.loop = loop_};
    if (!waitFor(pa_context_get_sink_info_by_name(context_, server.defaultSink.c_str(),
                                                  &gotSinkInfo, &sink))) {
        return errorFor(findOutputAction);
    }
    if (!sink.found || sink.monitor.empty()) {
        return TapError{findOutputAction, 0};
    }
    sinkName_ = server.defaultSink;
    sinkIndex_ = sink.index;

    // Follow changes of the default output.
    pa_context_set_subscribe_callback(context_, &serverEvent, this);
    if (!waitFor(pa_context_subscribe(
            context_,
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                PA_SUBSCRIPTION_MASK_SINK),
            [](pa_context*, int, void* loop) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
            },
            loop_))) {
        return errorFor(setUpAction);
    }

    // The record stream from the monitor, in the sink's layout and rate.
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, sink.sampleFormat.rate,
                                sink.sampleFormat.channels};
    const pa_channel_map* map = pa_channel_map_valid(&sink.map) ? &sink.map : nullptr;
    stream_ = pa_stream_new(context_, "Lumelo Listener", &sampleFormat, map);
    if (!stream_) {
        return errorFor(setUpAction);
    }

    const pa_sample_spec* format = pa_stream_get_sample_spec(stream_);
    if (!format) {
        return TapError{readFormatAction, -PA_ERR_INTERNAL};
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
    // moved to some other source, a microphone perhaps.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, sink.monitor.c_str(), &attr, flags) < 0) {
        return errorFor(startAction);
    }
    for (;;) {
        const auto state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            return errorFor(startAction);
        }
        pa_threaded_mainloop_wait(loop_);
    }

    // Our small fragments also shorten the sink's own buffering, so its
    // latency is read once the stream runs.
    processor_.setOutputDelay(measureOutputLatency());
    running_ = true;
    return std::nullopt;
}

// The sink's latency in seconds; 0 when it cannot be read. A sink that
// adjusts its buffer reports the latency it is configured for, which is how
// far ahead of the speakers it renders what reaches its monitor; the current
// fill it reports swings between nothing and that. Sinks of fixed latency
// report only the fill.
double SystemAudioTap::Session::measureOutputLatency() {
    SinkReply sink{.loop = loop_};
    if (!waitFor(pa_context_get_sink_info_by_index(context_, sinkIndex_, &gotSinkInfo, &sink)) ||
        !sink.found) {
        return 0;
    }
    const pa_usec_t latencyUs =
        sink.configuredLatencyUs > 0 ? sink.configuredLatencyUs : sink.latencyUs;
    return static_cast<double>(latencyUs) / PA_USEC_PER_SEC;
}

void SystemAudioTap::Session::stop() {
    if (!loop_) {
        return;
    }
    {
        LoopLock lock(loop_);
        running_ = false;
        if (stream_) {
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

void SystemAudioTap::Session::contextStateChanged(pa_context* context, void* self) {
    auto* tap = static_cast<Session*>(self);
    const auto state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state)) {
        tap->reportFailure(listenAction, pa_context_errno(context));
    }
    pa_threaded_mainloop_signal(tap->loop_, 0);
}

void SystemAudioTap::Session::streamStateChanged(pa_stream* stream, void* self) {
    auto* tap = static_cast<Session*>(self);
    const auto state = pa_stream_get_state(stream);
    if (!PA_STREAM_IS_GOOD(state)) {
        tap->reportFailure(listenAction, pa_context_errno(pa_stream_get_context(stream)));
    }
    pa_threaded_mainloop_signal(tap->loop_, 0);
}

void SystemAudioTap::Session::reportFailure(const char* action, int error) {
    if (!running_ || failureReported_) {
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
    }
}

// Audio thread: asks for the current default sink and reports a change of it.
void SystemAudioTap::Session::checkDefaultSink() {
    if (!running_ || defaultQueryPending_) {
        return;
    }
    defaultQueryPending_ = true;
    auto* operation = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* self) {
            auto* tap = static_cast<Session*>(self);
            tap->defaultQueryPending_ = false;
            if (!tap->running_ || !info) {
                return;
            }
            const std::string current = info->default_sink_name ? info->default_sink_name : "";
            if (current != tap->sinkName_ && tap->sinks_.onOutputChange) {
                tap->running_ = false;  // report it once; the listener restarts us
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

std::optional<TapError> SystemAudioTap::start() {
    return session_->start();
}

void SystemAudioTap::stop() {
    session_->stop();
}

double SystemAudioTap::outputDelay() const {
    return session_->outputDelay();
}

bool SystemAudioTap::hearing() const {
    return session_->hearing();
}

const std::string& SystemAudioTap::sinkName() const {
    return session_->sinkName();
}

}  // namespace lumelo::music
