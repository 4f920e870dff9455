// Plays a track into the default sink and times what music capture makes of
// each of its beats, against the moment the beat leaves the sink (when it was
// written plus everything still ahead of it: the stream's buffer and the
// sink's latency), that is when it is heard.
//
//   music_bench listener SECONDS [TRACK BEATS]
//       beats at the listener's onBeat delivery, and the CPU use of this
//       process (capture and analysis)
//   music_bench app SECONDS [TRACK BEATS]
//       flashes of the running app's light, read from com.quarnfield.lumelo.Light
//       Level on the session bus: where each rise starts, its midpoint (half
//       way from the level before it to the peak) and its peak
//
// The track is a click every 0.5 s over a quiet chord unless TRACK (a 48 kHz
// sound file) and BEATS (its beat times in seconds, one a line) are given.
//
// Prints one line per beat: "click <leave> <event>" (monotonic seconds; event
// 0 when nothing matched), then a summary line.

#include <pulse/pulseaudio.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lumelo/contract/BusNames.h"
#include "lumelo/music/MusicListener.h"
#include "lumelo/platform/QtMainThread.h"
#include "lumelo/platform/SystemAudioTap.h"

namespace {

using namespace lumelo;

constexpr int rateHz = 48000;
constexpr double clickPeriodS = 0.5;
constexpr double leadInS = 1.0;

double nowS() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double cpuS() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A kick every clickPeriodS over a quiet chord.
float clickSampleAt(std::int64_t frame) {
    const double t = double(frame) / rateHz;
    double value = 0.05 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277 * t) +
                           std::sin(2 * M_PI * 330 * t));
    if (t >= leadInS) {
        const double sinceClick = std::fmod(t - leadInS, clickPeriodS);
        value += 0.8 * std::exp(-sinceClick / 0.02) * std::sin(2 * M_PI * 60 * sinceClick);
    }
    return static_cast<float>(value);
}

// What is played (mono, at rateHz) and when its beats are, in seconds from its start.
struct Track {
    std::vector<float> samples;
    std::vector<double> beats;
};

Track clickTrack(double seconds) {
    Track track;
    track.samples.resize(std::size_t(seconds * rateHz));
    for (std::size_t i = 0; i < track.samples.size(); ++i) {
        track.samples[i] = clickSampleAt(std::int64_t(i));
    }
    for (double at = leadInS; at < seconds; at += clickPeriodS) {
        track.beats.push_back(at);
    }
    return track;
}

// The first `seconds` of a 48 kHz sound file (channels averaged) and the beat
// times listed in `beatsPath`; nothing when either cannot be read.
std::optional<Track> fileTrack(const std::string& path, const std::string& beatsPath,
                               double seconds) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return std::nullopt;
    }
    if (info.samplerate != rateHz || info.channels <= 0) {
        std::fprintf(stderr, "%s: needs %d Hz\n", path.c_str(), rateHz);
        sf_close(file);
        return std::nullopt;
    }
    Track track;
    const auto frames = std::min<sf_count_t>(info.frames, sf_count_t(seconds * rateHz));
    std::vector<float> interleaved(std::size_t(frames * info.channels));
    const auto got = sf_readf_float(file, interleaved.data(), frames);
    sf_close(file);
    track.samples.resize(std::size_t(got));
    for (std::size_t i = 0; i < track.samples.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c) {
            sum += interleaved[i * std::size_t(info.channels) + std::size_t(c)];
        }
        track.samples[i] = sum / float(info.channels);
    }
    std::ifstream beats(beatsPath);
    if (!beats) {
        std::fprintf(stderr, "cannot read %s\n", beatsPath.c_str());
        return std::nullopt;
    }
    const double length = double(track.samples.size()) / rateHz;
    for (double at = 0; beats >> at;) {
        if (at < length) {
            track.beats.push_back(at);
        }
    }
    return track;
}

// Plays the track on its own thread loop and notes when each click leaves the sink.
class ClickPlayer {
  public:
    explicit ClickPlayer(Track track)
        : track_(std::move(track)), totalFrames_(std::int64_t(track_.samples.size())) {}
    ~ClickPlayer() {
        if (loop_) {
            pa_threaded_mainloop_stop(loop_);
            if (stream_) {
                pa_stream_unref(stream_);
            }
            if (context_) {
                pa_context_disconnect(context_);
                pa_context_unref(context_);
            }
            pa_threaded_mainloop_free(loop_);
        }
    }

    bool start() {
        loop_ = pa_threaded_mainloop_new();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "music_bench");
        pa_context_set_state_callback(
            context_,
            [](pa_context*, void* loop) {
                pa_threaded_mainloop_signal((pa_threaded_mainloop*)loop, 0);
            },
            loop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return false;
        }
        pa_threaded_mainloop_start(loop_);
        pa_threaded_mainloop_lock(loop_);
        while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
                pa_threaded_mainloop_unlock(loop_);
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, rateHz, 2};
        stream_ = pa_stream_new(context_, "clicks", &sampleFormat, nullptr);
        pa_stream_set_write_callback(stream_, &ClickPlayer::writable, this);
        pa_buffer_attr attr{};
        attr.maxlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE);
        // A player that asks for a short latency shortens the sink's buffer.
        if (const char* ms = std::getenv("MUSIC_BENCH_PLAYER_LATENCY_MS")) {
            attr.tlength = static_cast<std::uint32_t>(
                pa_usec_to_bytes(pa_usec_t(std::atof(ms) * 1000), &sampleFormat));
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_ADJUST_LATENCY);
        }
        pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr);
        pa_threaded_mainloop_unlock(loop_);
        return true;
    }

    // Notes which sample is leaving the sink now, from the stream's
    // (interpolated) playback clock: the sink's latency included.
    void sample() {
        pa_threaded_mainloop_lock(loop_);
        pa_usec_t playedUs = 0;
        const bool known = stream_ && pa_stream_get_time(stream_, &playedUs) >= 0;
        pa_threaded_mainloop_unlock(loop_);
        if (known) {
            clock_.emplace_back(nowS(), double(playedUs) * 1e-6);
        }
    }
    // Once every sample has left the sink.
    bool done() const {
        return !clock_.empty() && clock_.back().second >= double(totalFrames_) / rateHz - 0.1;
    }

    // When each beat left the sink, by the playback clock around it.
    std::vector<double> leaveTimes() const {
        std::vector<double> leaves;
        for (const double at : track_.beats) {
            for (std::size_t i = 1; i < clock_.size(); ++i) {
                const auto [t0, p0] = clock_[i - 1];
                const auto [t1, p1] = clock_[i];
                if (p0 <= at && at <= p1 && p1 > p0) {
                    leaves.push_back(t0 + (at - p0) * (t1 - t0) / (p1 - p0));
                    break;
                }
            }
        }
        return leaves;
    }

  private:
    static void writable(pa_stream* stream, size_t bytes, void* self) {
        auto* player = static_cast<ClickPlayer*>(self);
        std::lock_guard lock(player->mutex_);
        const std::int64_t frames = std::min<std::int64_t>(std::int64_t(bytes / 8),
                                                           player->totalFrames_ - player->written_);
        if (frames <= 0) {
            return;
        }
        std::vector<float> data(std::size_t(frames) * 2);
        for (std::int64_t i = 0; i < frames; ++i) {
            data[std::size_t(2 * i)] = data[std::size_t(2 * i + 1)] =
                player->track_.samples[std::size_t(player->written_ + i)];
        }
        pa_stream_write(stream, data.data(), data.size() * 4, nullptr, 0, PA_SEEK_RELATIVE);
        player->written_ += frames;
    }

    Track track_;
    std::int64_t totalFrames_;
    std::int64_t written_ = 0;
    std::mutex mutex_;
    std::vector<std::pair<double, double>> clock_;  // (monotonic s, played s)
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
};

// CPU seconds of this process's threads whose name starts with `prefix`.
double threadCpuS(const std::string& prefix) {
    double total = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(prefix, 0) != 0) {
            continue;
        }
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) {
                utime = std::stod(field);
            } else if (i == 15) {
                stime = std::stod(field);
            }
        }
        total += (utime + stime) / double(ticks);
    }
    return total;
}

// Runs the event loop until `done` holds (or a minute passed).
void runUntil(const std::function<bool()>& doneYet) {
    const double giveUpS = nowS() + 60;
    auto done = [&] { return doneYet() || nowS() > giveUpS; };
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(20);
    loop.exec();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::lround(p * double(values.size() - 1)));
    return values[index];
}

// Pairs each beat with the first event within [leave - 0.15, leave + 0.3].
void report(const std::vector<double>& leaves, const std::vector<double>& events,
            const char* what) {
    std::vector<double> offsets;
    for (double leave : leaves) {
        double matched = 0;
        for (double event : events) {
            if (event >= leave - 0.15 && event <= leave + 0.3) {
                matched = event;
                break;
            }
        }
        std::printf("click %.4f %.4f\n", leave, matched);
        if (matched != 0) {
            offsets.push_back(matched - leave);
        }
    }
    if (offsets.empty()) {
        std::printf("%s: no click matched\n", what);
        return;
    }
    std::printf(
        "%s minus beat leaving the sink: median %.1f ms, p90 %.1f ms, p95 %.1f ms, %zu of %zu "
        "beats\n",
        what, 1000 * percentile(offsets, 0.5), 1000 * percentile(offsets, 0.9),
        1000 * percentile(offsets, 0.95), offsets.size(), leaves.size());
}

class PlainScheduler final : public Scheduler {
  public:
    TimerId schedule(double delayS, std::function<void()> fn) override {
        const TimerId id = ++lastId_;
        live_.push_back(id);
        QTimer::singleShot(int(std::ceil(std::max(0.0, delayS) * 1000)), Qt::PreciseTimer,
                           QCoreApplication::instance(), [this, id, fn = std::move(fn)] {
                               if (std::erase(live_, id) > 0) {
                                   fn();
                               }
                           });
        return id;
    }
    void cancel(TimerId id) override { std::erase(live_, id); }

  private:
    std::vector<TimerId> live_;
    TimerId lastId_ = 0;
};

int runListener(Track track) {
    PlainScheduler scheduler;
    std::vector<double> beats;
    music::MusicListener listener(
        {.scheduler = scheduler,
         .clock = &nowS,
         .post = qtMainThreadPost(QCoreApplication::instance()),
         .makeTap =
             [](music::AudioTap::Sinks sinks) {
                 return std::make_unique<music::SystemAudioTap>(std::move(sinks));
             }},
        [&](double) { beats.push_back(nowS()); }, [](double) {});
    listener.start();
    runUntil(
        [&] { return listener.status().get().kind() != music::MusicListener::Status::Kind::off; });
    if (listener.status().get().kind() != music::MusicListener::Status::Kind::listening) {
        std::fprintf(stderr, "listener: %s\n", listener.status().get().message().c_str());
        return 1;
    }
    // Let the sink settle onto the short latency the capture asks for.
    const double settle = nowS() + 2.5;
    runUntil([&] { return nowS() > settle; });
    ClickPlayer player(std::move(track));
    if (!player.start()) {
        return 1;
    }
    const double cpuStart = cpuS();
    const double audioCpuStart = threadCpuS("com.quarnfield.");
    const double wallStart = nowS();
    QTimer sampling;
    QObject::connect(&sampling, &QTimer::timeout, [&] { player.sample(); });
    sampling.start(5);
    runUntil([&] { return player.done(); });
    sampling.stop();
    const double cpuUsed = cpuS() - cpuStart;
    const double audioCpuUsed = threadCpuS("com.quarnfield.") - audioCpuStart;
    const double wall = nowS() - wallStart;
    const double end = nowS() + 0.5;
    runUntil([&] { return nowS() > end; });
    std::printf("output delay %.1f ms\n", listener.outputDelay().get() * 1000);
    report(player.leaveTimes(), beats, "onBeat delivery");
    std::printf(
        "cpu: audio thread (capture and analysis) %.2f %% of one core; whole process "
        "(with the click player) %.2f %%\n",
        100 * audioCpuUsed / wall, 100 * cpuUsed / wall);
    listener.stop();
    return 0;
}

int runApp(Track track) {
    auto bus = QDBusConnection::sessionBus();
    auto get = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                              bus::propertiesInterface, bus::getMember);
    get << QString(bus::lightInterface) << QString(bus::levelProperty);
    const double seconds = double(track.samples.size()) / rateHz;
    ClickPlayer player(std::move(track));
    if (!player.start()) {
        return 1;
    }
    std::vector<std::pair<double, double>> samples;
    const double giveUpS = nowS() + seconds + 30;
    while (!player.done() && nowS() < giveUpS) {
        player.sample();
        const auto reply = bus.call(get, QDBus::Block, 1000);
        const double at = nowS();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            samples.emplace_back(at,
                                 reply.arguments()[0].value<QDBusVariant>().variant().toDouble());
        }
        QThread::usleep(1000);
    }
    // A flash is the peak of a rise of at least 0.15 within 120 ms.
    // Its start is the last sample before the peak that had not yet risen;
    // its midpoint is where the level, interpolated between samples, crosses
    // half way from the start's level to the peak's.
    std::vector<double> flashes;
    std::vector<double> rises;
    std::vector<double> midpoints;
    for (std::size_t i = 1; i + 1 < samples.size(); ++i) {
        const double level = samples[i].second;
        if (level < samples[i - 1].second || level < samples[i + 1].second) {
            continue;
        }
        double low = level;
        for (std::size_t j = i; j > 0 && samples[i].first - samples[j].first < 0.12; --j) {
            low = std::min(low, samples[j].second);
        }
        if (level - low >= 0.15 && (flashes.empty() || samples[i].first - flashes.back() > 0.2)) {
            flashes.push_back(samples[i].first);
            std::size_t j = i;
            while (j > 0 && samples[j - 1].second < samples[j].second) {
                --j;
            }
            rises.push_back(samples[j].first);
            const double half = (samples[j].second + level) / 2;
            std::size_t k = j;
            while (k < i && samples[k + 1].second < half) {
                ++k;
            }
            const auto [t0, l0] = samples[k];
            const auto [t1, l1] = samples[k + 1];
            midpoints.push_back(l1 > l0 ? t0 + (half - l0) * (t1 - t0) / (l1 - l0) : t1);
        }
    }
    std::printf("level samples %zu over %.1f s\n", samples.size(),
                samples.empty() ? 0 : samples.back().first - samples.front().first);
    report(player.leaveTimes(), rises, "light flash start (Level begins to rise)");
    report(player.leaveTimes(), midpoints, "light rise midpoint");
    report(player.leaveTimes(), flashes, "light flash (Level peak)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20;
    std::optional<Track> track;
    if (argc == 5) {
        track = fileTrack(argv[3], argv[4], seconds);
    } else if (argc <= 3) {
        track = clickTrack(seconds);
    }
    if (track && mode == "listener") {
        return runListener(std::move(*track));
    }
    if (track && mode == "app") {
        return runApp(std::move(*track));
    }
    std::fprintf(stderr, "usage: music_bench listener|app [SECONDS [TRACK BEATS]]\n");
    return 2;
}
