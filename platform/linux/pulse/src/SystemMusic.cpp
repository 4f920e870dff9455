/*
 * Adapts a MusicListener to the MusicInput interface and provides a factory that builds one for
 * each pair of beat and loudness callbacks. The listener gets the given scheduler, the system
 * uptime clock, posting onto the Qt main thread of `mainThreadContext`, and a maker of
 * SystemAudioTap. Start, stop, status and output delay all forward to that listener.
 */
#include "lumelo/platform/SystemMusic.h"

#include "lumelo/music/MusicListener.h"
#include "lumelo/platform/QtMainThread.h"
#include "lumelo/platform/SystemAudioTap.h"
#include "lumelo/platform/SystemClock.h"

namespace lumelo {

namespace {

class SystemMusic final : public MusicInput {
  public:
    SystemMusic(music::MusicListener::Environment environment, std::function<void(double)> onBeat,
                std::function<void(double)> onLoudness)
        : listener_(std::move(environment), std::move(onBeat), std::move(onLoudness)) {}

    void start() override { listener_.start(); }
    void stop() override { listener_.stop(); }
    const Observable<music::CaptureStatus>& status() const override { return listener_.status(); }
    const Observable<double>& outputDelayS() const override { return listener_.outputDelay(); }

  private:
    music::MusicListener listener_;
};

}  // namespace

// The lambda holds `scheduler` by reference, so the scheduler must outlive this factory and every
// input it makes.
MusicInputFactory systemMusicFactory(Scheduler& scheduler, QObject* mainThreadContext) {
    return [&scheduler, mainThreadContext](std::function<void(double)> onBeat,
                                           std::function<void(double)> onLoudness) {
        return std::make_unique<SystemMusic>(
            music::MusicListener::Environment{
                .scheduler = scheduler,
                .clock = systemUptimeClock(),
                .post = qtMainThreadPost(mainThreadContext),
                .makeTap =
                    [](music::AudioTap::Sinks sinks) {
                        // A new tap is made on each call, taking ownership of the sinks it is
                        // given.
                        return std::make_unique<music::SystemAudioTap>(std::move(sinks));
                    }},
            std::move(onBeat), std::move(onLoudness));
    };
}

}  // namespace lumelo
