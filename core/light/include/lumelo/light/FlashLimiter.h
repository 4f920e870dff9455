#pragma once

#include <vector>

namespace lumelo {

// One swing of the light: a change between two neighbouring turning points of
// its level. Turning points are found with a hysteresis of 0.10 (an extreme
// turns once the level has come back from it by 0.10 or more). A swing counts
// as a flash half when it spans at least 0.10 of full level and its darker
// end is below 0.80. It happens when the light sets off from its first
// turning point for good: the last moment before the swing that the level
// was still at that point (within `SwingCounter::atTurnWithin`) or was
// moving back toward it.
struct Swing {
    double startS;
    double from;
    double to;
};

// Finds the counting swings in a series of (time, level) observations, in
// time order. The light is taken to move monotonically between
// observations, so a series of every point where it stops or turns is as
// good as a finely sampled one.
class SwingCounter {
  public:
    static constexpr double hysteresis = 0.10;
    static constexpr double smallestSwing = 0.10;
    static constexpr double darkerEndBelow = 0.80;
    // Closer than this to a turning point counts as still being there (a
    // held light drifts by far less; a moving one leaves it at once).
    static constexpr double atTurnWithin = 1e-6;

    void add(double timeS, double level);
    // The counting swings so far, the one under way included once it counts.
    std::vector<Swing> swings() const;
    // Forgets the finished swings that started before `timeS`; returns how many.
    int forgetBefore(double timeS);
    // The earliest time a swing still to come could start at.
    double earliestOpenS() const;

    // Whether a change from `from` to `to` counts as a swing.
    static bool counts(double from, double to);
    // The most swings that start within any window of `windowS` (a window
    // holds its start, not its end).
    static int mostInAnyWindow(const std::vector<Swing>& swings, double windowS = 1.0);
    // The swings that start within the busiest such window (the first one).
    static std::vector<Swing> busiestWindow(const std::vector<Swing>& swings, double windowS = 1.0);

  private:
    struct Point {
        double level;
        double leftS;  // the last time the light was still at it
    };
    void update(Point& point, double timeS, double level, bool higherWins) const;

    bool started_ = false;
    double lastLevel_ = 0;
    int direction_ = 0;  // +1 rising, -1 falling, 0 not known yet
    Point low_{};        // direction unknown: the lowest and highest so far
    Point high_{};
    Point turn_{};     // the last turning point: where the swing under way began
    Point extreme_{};  // how far the swing under way has gone
    std::vector<Swing> finished_;
};

// Keeps the light from flashing: between the effects and the light, it
// allows a movement only when the swings it starts leave no window of
// `windowS` with more than `maxSwings()` of them. Otherwise the movement
// becomes a shallow one that starts no swing: the light still moves, by
// less. Pure and in the caller's time: the runner tells it where the light is
// at the start and end of every movement and asks before each one.
class FlashLimiter {
  public:
    // Six swings (three flashes) a second; two with "Reduce flashing".
    static constexpr int usualMaxSwings = 6;
    static constexpr int reducedMaxSwings = 2;
    // A second, and room for the light's start latency (0.018 s): a swing
    // is seen to start when the runner moves the light, which leaves a
    // moment later when it was held and at once when it was still moving.
    static constexpr double windowS = 1.03;
    // How far short of a swing a refused movement stops.
    static constexpr double shallowMargin = 0.02;
    // A movement made shallower takes at least this long, so that it stops
    // close to where it is meant to.
    static constexpr double shallowMoveS = 0.09;

    int maxSwings() const { return maxSwings_; }
    void setMaxSwings(int swings) { maxSwings_ = swings; }

    // The light is at `level` at `timeS`.
    void observe(double timeS, double level);
    // Where a movement over `durationS` that starts now, with the light at
    // `level`, may go on its way to `target`: `target` itself when the
    // swings it starts (and, when `returnsAfterS` is not negative, the swing
    // back to `level` that far into it) stay within the cap; otherwise a
    // level short of `target` that starts no swing, to be reached in
    // `shallowMoveS` or more.
    double allow(double nowS, double level, double target, double durationS,
                 double returnsAfterS = -1);

    // How far past its target a movement may run: the runner stops the
    // light at its next look, every 10 ms, and a quick one covers more
    // ground in that time.
    static double overshoot(double distance, double durationS);

    // What it has seen, for checking it: the swings of the last few
    // seconds, how many there were in all, and the most that started
    // within any one second.
    std::vector<Swing> recentSwings() const { return seen_.swings(); }
    int swingCount() const;
    int mostInOneSecond() const { return mostInOneSecond_; }

  private:
    bool fits(const SwingCounter& trial) const;

    int maxSwings_ = usualMaxSwings;
    SwingCounter seen_;
    int forgotten_ = 0;
    int mostInOneSecond_ = 0;
};

}  // namespace lumelo
