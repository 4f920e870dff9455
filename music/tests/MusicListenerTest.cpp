/*
 * Drives MusicListener on a virtual clock that starts at 100 s, with a fake tap per run and a post
 * function that only queues work. The test plays both threads: calling a tap's saved sinks stands
 * for the audio thread, runPosted for the main thread's event loop, and scheduler advances for
 * time passing. makeTap hands out scripted taps in order and records when each was made. The cases
 * cover the start handshake and its time limit, the timing of beats and loudness, stopping, output
 * changes, restarts after a break, retry backoff and destruction.
 */
#include "lumelo/music/MusicListener.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo::music {
namespace {

using Status = MusicListener::Status;

// One capture run as the listener sees it; the test plays the audio thread
// by calling its sinks.
struct FakeTap final : AudioTap {
    // Scripted behaviour of one tap, taken in order by makeTap.
    struct Script {
        std::optional<TapError> startError;
        double outputDelayS = 0.2;
        // False: the start never tells how it went (a frozen sound server).
        bool answers = true;
    };

    FakeTap(Sinks s, Script script, std::vector<std::string>& log)
        : sinks(std::move(s)), script_(script), log_(log) {}

    void start() override {
        log_.push_back("start");
        if (script_.answers) {
            // Answers inside start(), but the listener's sink only posts, so the answer lands when
            // the test runs the posted work.
            sinks.onStarted(script_.startError);
        }
    }
    // The log shows the order in which the listener starts and stops its taps.
    void stop() override { log_.push_back("stop"); }
    double outputDelay() const override { return script_.outputDelayS; }

    Sinks sinks;

  private:
    Script script_;
    std::vector<std::string>& log_;
};

class MusicListenerTest : public ::testing::Test {
  protected:
    MusicListenerTest() {
        listener = std::make_unique<MusicListener>(
            MusicListener::Environment{
                .scheduler = scheduler,
                .clock = scheduler.clock(),
                .post = [this](std::function<void()> fn) { posted.push_back(std::move(fn)); },
                .makeTap =
                    [this](AudioTap::Sinks sinks) {
                        // Once the scripts run out, every tap starts without error and reports 0.2
                        // s of output delay.
                        Script script = scripts.empty() ? Script{} : scripts.front();
                        if (!scripts.empty()) {
                            scripts.pop_front();
                        }
                        made.push_back(sinks);
                        madeAtS.push_back(scheduler.now());
                        auto tap = std::make_unique<FakeTap>(std::move(sinks), script, log);
                        taps.push_back(tap.get());
                        return tap;
                    }},
            [this](double s) {
                beats.push_back({s, scheduler.now()});
            },
            [this](double l) {
                loudness.push_back({l, scheduler.now()});
            });
        listener->status().observe([this](const Status& s) { statuses.push_back(s); });
    }

    // The main thread's event loop picking up what the audio thread posted,
    // and what that posted in turn.
    void runPosted() {
        // Loops because running work may post more, such as a restart whose new tap answers
        // through a post.
        while (!posted.empty()) {
            auto work = std::move(posted);
            posted.clear();
            for (auto& fn : work) {
                fn();
            }
        }
    }

    // Time passing on the main thread, which picks up posted work as it comes.
    void live(double seconds) {
        const double endS = scheduler.now() + seconds;
        // Posted work runs only at the end of each 0.25 s step, not at the moment it was posted.
        while (scheduler.now() < endS) {
            scheduler.advanceBy(0.25);
            runPosted();
        }
    }

    // A start as the main thread sees it: asked for, then told how it went.
    void start() {
        listener->start();
        runPosted();
    }

    using Script = FakeTap::Script;
    struct At {
        double value;
        double timeS;
        bool operator==(const At&) const = default;
    };

    // Virtual time starts at 100 s, which is where the expected times in the tests start.
    VirtualScheduler scheduler{100};
    std::deque<Script> scripts;
    std::vector<std::string> log;
    // Live only while the listener keeps them.
    std::vector<FakeTap*> taps;
    // The sinks of every tap made, which outlive the taps as the audio
    // thread's pending calls would.
    std::vector<AudioTap::Sinks> made;
    std::vector<double> madeAtS;
    std::vector<std::function<void()>> posted;
    std::vector<At> beats;
    std::vector<At> loudness;
    std::vector<Status> statuses;
    std::unique_ptr<MusicListener> listener;
};

TEST_F(MusicListenerTest, startsListeningAndShowsWhatTheTapHearsWithoutATimer) {
    start();
    EXPECT_EQ(listener->status().get(), Status::listening(false));
    EXPECT_EQ(listener->outputDelay().get(), 0.2);
    // The answer cancelled the start timer.
    EXPECT_EQ(scheduler.pendingCount(), 0u);  // nothing to wake for while listening

    made[0].onHearing(true);
    EXPECT_EQ(listener->status().get(), Status::listening(false));  // not yet on the main thread
    runPosted();
    EXPECT_EQ(listener->status().get(), Status::listening(true));
    made[0].onHearing(false);
    runPosted();
    EXPECT_EQ(listener->status().get(), Status::listening(false));
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    start();  // already listening: nothing new
    EXPECT_EQ(taps.size(), 1u);
    EXPECT_EQ(statuses, (std::vector<Status>{Status::listening(false), Status::listening(true),
                                             Status::listening(false)}));
}

TEST_F(MusicListenerTest, soundHeardBeforeTheStartAnswersShowsWithTheStart) {
    scripts = {Script{.answers = false}};
    start();
    made[0].onHearing(true);
    runPosted();
    // The start has not answered, so heard() stores the news without showing it.
    EXPECT_EQ(listener->status().get(), Status::off());
    made[0].onStarted(std::nullopt);
    runPosted();
    // started() shows the stored hearing together with the listening status.
    EXPECT_EQ(listener->status().get(), Status::listening(true));
}

TEST_F(MusicListenerTest, aFailedStartReleasesTheTapAndRetriesOnTheNextStart) {
    scripts = {Script{.startError = TapError{"listen to system audio", -6}}};
    start();
    EXPECT_EQ(listener->status().get(),
              Status::failed("Couldn't listen to system audio (error -6)."));
    EXPECT_EQ(listener->outputDelay().get(), 0);
    // startFailed released the tap at once.
    EXPECT_EQ(log, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(scheduler.pendingCount(), 1u);  // the next try alone: no sound check while failed

    // start() cancels the pending retry, and this tap, with no script left, succeeds.
    start();
    EXPECT_EQ(taps.size(), 2u);
    EXPECT_EQ(listener->status().get(), Status::listening(false));
}

TEST_F(MusicListenerTest, aStartThatNeverAnswersFailsAfterTheTimeLimit) {
    scripts = {Script{.answers = false}, Script{.answers = false}};
    start();
    EXPECT_EQ(listener->status().get(), Status::off());
    start();  // still starting: nothing new
    EXPECT_EQ(taps.size(), 1u);
    // One hundredth before the limit nothing has changed; the message below reads the limit as 3
    // s.
    scheduler.advanceBy(MusicListener::startTimeLimitS - 0.01);
    EXPECT_EQ(listener->status().get(), Status::off());
    scheduler.advanceBy(0.01);
    EXPECT_EQ(listener->status().get(), Status::failed(MusicListener::startTimedOutMessage()));
    EXPECT_EQ(MusicListener::startTimedOutMessage(),
              "Couldn't listen to system audio: the sound server did not answer within 3 "
              "seconds.");
    EXPECT_EQ(log, (std::vector<std::string>{"start", "stop"}));

    made[0].onStarted(std::nullopt);  // the server wakes up: too late for that run
    runPosted();
    // The run ended with the timeout, so its late answer is dropped.
    EXPECT_EQ(listener->status().get(), Status::failed(MusicListener::startTimedOutMessage()));

    // Stopped while it starts: nothing is left waiting.
    start();
    // stop cancels both the new start timer and the retry the timeout left pending.
    listener->stop();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_EQ(listener->status().get(), Status::off());

    start();  // the next start tries again, and this one answers
    EXPECT_EQ(listener->status().get(), Status::listening(false));
    EXPECT_EQ(taps.size(), 3u);
}

TEST_F(MusicListenerTest, deliversBeatsAndLoudnessOnTheMainThreadWhenTheyShouldShow) {
    start();
    // Audio thread at t = 100: a beat to show in 0.25 s, loudness in 0.2 s.
    made[0].onBeat(0.8, 0.25);
    made[0].onLoudness(0.5, 0.2);
    made[0].onBeat(0.6, 0);
    EXPECT_TRUE(beats.empty());
    scheduler.advanceBy(0.05);  // the main thread gets to the posted work late
    runPosted();
    // The 0 s beat was due at 100 already; scheduled on pick-up at 100.05 with a negative delay,
    // it fires on this advance of 0 s.
    scheduler.advanceBy(0);
    EXPECT_EQ(beats, (std::vector<At>{{0.6, 100.05}}));
    scheduler.advanceTo(101);
    // The 0.25 s beat keeps its audio-thread due time, 100.25, although the post was picked up 50
    // ms late.
    EXPECT_EQ(beats, (std::vector<At>{{0.6, 100.05}, {0.8, 100.25}}));
    EXPECT_EQ(loudness, (std::vector<At>{{0.5, 100.2}}));
}

TEST_F(MusicListenerTest, stopSendsSilenceAtOnceAndDropsWhatTheRunStillHadInFlight) {
    start();
    made[0].onLoudness(0.7, 0.2);
    runPosted();                   // scheduled for 100.2
    made[0].onLoudness(0.9, 0.2);  // still posted
    scheduler.advanceBy(0.1);

    listener->stop();
    // Silence goes out at stop time without waiting for the output delay.
    EXPECT_EQ(loudness, (std::vector<At>{{0, 100.1}}));
    EXPECT_EQ(listener->status().get(), Status::off());
    EXPECT_EQ(listener->outputDelay().get(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "stop"}));

    // Neither the 0.7 scheduled for 100.2 nor the 0.9 still in the queue arrives: both belong to
    // the ended run.
    runPosted();
    scheduler.advanceBy(5);
    EXPECT_EQ(loudness.size(), 1u);
}

TEST_F(MusicListenerTest, stopBeforeAnyStartStillSendsSilence) {
    listener->stop();
    EXPECT_EQ(loudness, (std::vector<At>{{0, 100}}));
    EXPECT_EQ(listener->status().get(), Status::off());
    // No status is recorded and no tap is touched: only the silence goes out.
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(MusicListenerTest, anOutputChangeRestartsTheCaptureAndMeasuresAgain) {
    scripts = {Script{.startError = {}, .outputDelayS = 0.2},
               Script{.startError = {}, .outputDelayS = 0.04}};
    start();
    made[0].onOutputChange();
    runPosted();
    // endCapture stops the old tap before start makes the new one, which reports the new 0.04 s.
    EXPECT_EQ(log, (std::vector<std::string>{"start", "stop", "start"}));
    EXPECT_EQ(listener->outputDelay().get(), 0.04);
    EXPECT_EQ(statuses, (std::vector<Status>{Status::listening(false), Status::off(),
                                             Status::listening(false)}));

    // The old run's late news changes nothing.
    made[0].onOutputChange();
    made[0].onBeat(1, 0);
    made[0].onHearing(true);
    runPosted();
    scheduler.advanceBy(0.5);
    EXPECT_EQ(taps.size(), 2u);
    EXPECT_TRUE(beats.empty());
    EXPECT_EQ(listener->status().get(), Status::listening(false));
}

TEST_F(MusicListenerTest, anOutputChangeWhileOffOrFailedDoesNothing) {
    scripts = {Script{}, Script{.startError = TapError{"start listening", -2}}};
    start();
    auto sinks = made[0];
    listener->stop();
    // These sinks belong to the run that stop ended.
    sinks.onOutputChange();
    runPosted();
    EXPECT_EQ(listener->status().get(), Status::off());

    start();
    EXPECT_EQ(listener->status().get(), Status::failed("Couldn't start listening (error -2)."));
    // startFailed already ended the second run, so its output change starts nothing.
    made[1].onOutputChange();
    runPosted();
    EXPECT_EQ(taps.size(), 2u);
}

TEST_F(MusicListenerTest, aBrokenRunIsRestartedOnceAndThenReportsWhatHappened) {
    const TapError lost{"listen to system audio", -11};
    struct Case {
        const char* name;
        std::deque<Script> scripts;
        bool secondBreak;
        Status expected;
    };
    const std::vector<Case> cases{
        {"the server came back", {Script{}, Script{}}, false, Status::listening(false)},
        {"the server is gone",
         {Script{}, Script{.startError = TapError{"listen to system audio", -6}}},
         false,
         Status::failed("Couldn't listen to system audio (error -6).")},
        {"it breaks again at once",
         {Script{}, Script{}},
         true,
         Status::failed("Couldn't listen to system audio (error -11).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        taps.clear();
        made.clear();
        scripts = c.scripts;
        // stop resets restartedAtS_ and the backoff and cancels any retry the previous case left,
        // so each case begins alike.
        listener->stop();
        start();
        // made.back() is the newest run's sinks; no time passes, so a second break lands within
        // restartWindowS of the first.
        made.back().onFailure(lost);
        runPosted();
        if (c.secondBreak) {
            made.back().onFailure(lost);
            runPosted();
        }
        EXPECT_EQ(listener->status().get(), c.expected);
        EXPECT_EQ(taps.size(), 2u);
    }
}

TEST_F(MusicListenerTest, aRunThatLastedASecondMayBeRestartedAgain) {
    start();
    made.back().onFailure({"listen to system audio", -11});
    runPosted();
    // Exactly restartWindowS later the window has passed (the check is >=), so the second break
    // restarts again.
    scheduler.advanceBy(MusicListener::restartWindowS);
    made.back().onFailure({"listen to system audio", -11});
    runPosted();
    EXPECT_EQ(taps.size(), 3u);
    EXPECT_EQ(listener->status().get(), Status::listening(false));
}

TEST_F(MusicListenerTest, aServerThatStaysAwayIsTriedAgainWithGrowingPauses) {
    const TapError gone{"listen to system audio", -6};
    scripts.assign(8, Script{.startError = gone});  // the ninth start works
    start();
    // From 100 to 300 s: delays of 1, 2, 4, 8 and 16 s, then the 30 s cap three times before the
    // ninth start works.
    live(200);
    EXPECT_EQ(madeAtS,
              (std::vector<double>{100, 101, 103, 107, 115, 131, 161, 191, 221}));  // 30 s at most
    // Failed with its reason between the tries, never off.
    EXPECT_EQ(statuses,
              (std::vector<Status>{Status::failed(gone.description()), Status::listening(false)}));
    // Listening needs no timer.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(MusicListenerTest, stoppingEndsTheRetriesAndTheNextFailureStartsAfresh) {
    const TapError gone{"listen to system audio", -6};
    scripts.assign(3, Script{.startError = gone});
    start();
    // The start at 100 failed, the retry at 101 fails too and schedules one at 103, which stop
    // cancels.
    live(1);  // the second try, failed too
    listener->stop();
    EXPECT_EQ(scheduler.pendingCount(), 0u);  // nothing wakes while music is off
    live(100);
    EXPECT_EQ(taps.size(), 2u);
    EXPECT_EQ(listener->status().get(), Status::off());

    start();  // fails again: one second to the next try, which works
    // stop reset the delay, so the retry comes 1 s after the failure at 201, not 4 s after it.
    live(1);
    EXPECT_EQ(madeAtS, (std::vector<double>{100, 101, 201, 202}));
    EXPECT_EQ(listener->status().get(), Status::listening(false));
}

TEST_F(MusicListenerTest, aRunThatServedLongRetriesSoonWhenItBreaks) {
    const TapError gone{"listen to system audio", -6};
    scripts = {Script{.startError = gone}, Script{.startError = gone}, Script{},
               Script{.startError = gone}};
    start();
    live(3);  // tries at 101 and 103; listening since 103
    ASSERT_EQ(listener->status().get(), Status::listening(false));
    // Listening from 103 to 133 lasts maxRetryS, enough to reset the delay that had grown to 4 s.
    live(MusicListener::maxRetryS);
    made.back().onFailure({"listen to system audio", -11});
    runPosted();  // started over at once, which fails: the next try in a second
    live(1);
    // Without that reset the last try would come 4 s after the failure, at 137.
    EXPECT_EQ(madeAtS, (std::vector<double>{100, 101, 103, 133, 134}));
    EXPECT_EQ(listener->status().get(), Status::listening(false));
}

TEST_F(MusicListenerTest, nothingArrivesOnceTheListenerIsGone) {
    start();
    made[0].onBeat(1, 0.1);
    made[0].onOutputChange();
    // The destructor stops the tap; the beat and the output change are still queued and find the
    // run expired.
    listener.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"start", "stop"}));
    runPosted();
    scheduler.advanceBy(2);
    EXPECT_TRUE(beats.empty());
    EXPECT_TRUE(loudness.empty());
}

TEST(TapError, describesTheFailedStepAndItsStatus) {
    EXPECT_EQ((TapError{"listen to system audio", -1}).description(),
              "Couldn't listen to system audio (error -1).");
    // A status of 0 is printed like any other.
    EXPECT_EQ((TapError{"find the audio output", 0}).description(),
              "Couldn't find the audio output (error 0).");
}

}  // namespace
}  // namespace lumelo::music
