#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lumelo/audio/OnsetDetector.h"

namespace lumelo {
namespace {

double power(double db) {
    return std::pow(10.0, db / 10);
}

struct Reported {
    int hop;  // the 1-based hop whose call returned the beat
    Beat beat;
};

// Drives a detector at a 10 ms hop with a bass level in dB per hop (1-based
// hop k at time k x 10 ms) and a steady low-mid level.
std::vector<Reported> run(const std::vector<double>& bassDb) {
    OnsetDetector detector(0.01);
    std::vector<Reported> reported;
    for (std::size_t i = 0; i < bassDb.size(); ++i) {
        const int hop = static_cast<int>(i) + 1;
        if (auto beat = detector.process(power(bassDb[i]), power(-70), hop * 0.01)) {
            reported.push_back({hop, *beat});
        }
    }
    return reported;
}

// -60 dB for the hops before `fromHop`, then the given steps (each relative to
// the level before it), then held for 30 hops.
std::vector<double> levels(int fromHop, std::vector<double> stepsDb) {
    std::vector<double> db(static_cast<std::size_t>(fromHop - 1), -60.0);
    double level = -60;
    for (double step : stepsDb) {
        level += step;
        db.push_back(level);
    }
    db.insert(db.end(), 30, level);
    return db;
}

TEST(OnsetDetector, PicksLocalMaximaOfTheFlux) {
    struct Row {
        const char* name;
        std::vector<double> stepsDb;
        std::vector<int> peakHops;
    } const rows[] = {
        {"single jump", {20}, {60}},
        {"plateau of two equal rises fires once, at its second hop", {10, 10}, {61}},
        {"rise then smaller rise fires at the first", {10, 5}, {60}},
        {"smaller rise then larger fires at the second", {5, 10}, {61}},
        {"rise within the 1.5 dB margin is no beat", {1.4}, {}},
        {"a fall is no beat", {-20}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto reported = run(levels(60, row.stepsDb));
        ASSERT_EQ(reported.size(), row.peakHops.size());
        for (std::size_t i = 0; i < reported.size(); ++i) {
            EXPECT_DOUBLE_EQ(reported[i].beat.timeS, row.peakHops[i] * 0.01);
            EXPECT_EQ(reported[i].hop, row.peakHops[i] + 1) << "reported one hop late";
        }
    }
}

TEST(OnsetDetector, NoBeatBeforeHalfTheHistoryIsFilled) {
    OnsetDetector detector(0.01);
    ASSERT_EQ(detector.historyCount(), 100u);
    // The first candidate is formed at hop 51, when 50 flux values are held.
    EXPECT_TRUE(run(levels(50, {20})).empty()) << "a peak at hop 50 is never a candidate";
    const auto earliest = run(levels(51, {20}));
    ASSERT_EQ(earliest.size(), 1u);
    EXPECT_EQ(earliest[0].hop, 52);
    EXPECT_DOUBLE_EQ(earliest[0].beat.timeS, 0.51);
}

TEST(OnsetDetector, StrengthFromTheBassLevelBelowItsPeak) {
    // Reported at the hop after the peak: at the peak level it is 1; 10 dB
    // below the peak (half the 20 dB window) it is 0.45 + 0.55 / 2.
    const auto atPeak = run(levels(60, {20}));
    ASSERT_EQ(atPeak.size(), 1u);
    EXPECT_DOUBLE_EQ(atPeak[0].beat.strength, 1.0);

    auto db = levels(60, {20});
    db[60] = db[59] - 10;  // the hop after the peak
    const auto dropped = run(db);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_NEAR(dropped[0].beat.strength, 0.45 + 0.55 * (10 + 0.06) / 20, 1e-6);
}

TEST(OnsetDetector, MinimumGapAndAdaptiveThreshold) {
    // Two jumps 15 hops apart give one beat, 25 hops apart two.
    for (int gap : {15, 25}) {
        SCOPED_TRACE(gap);
        auto db = levels(60, {20});
        for (std::size_t i = 59 + static_cast<std::size_t>(gap); i < db.size(); ++i) {
            db[i] += 10;
        }
        db.insert(db.end(), 30, db.back());
        EXPECT_EQ(run(db).size(), gap < 20 ? 1u : 2u);
    }

    // A busy history raises the bar: after two seconds of alternating 0/6 dB
    // flux the threshold is 6 + 3 x 1.4826 x 6 dB, so a 20 dB rise no longer
    // counts and a 40 dB one does.
    std::vector<double> db(60, -60.0);
    for (int i = 0; i < 200; ++i) {
        db.push_back(i % 2 ? -60 : -54);
    }
    const auto busy = run(db);
    auto withSmallJump = db;
    withSmallJump.insert(withSmallJump.end(), {-40, -40});
    EXPECT_EQ(run(withSmallJump).size(), busy.size());
    db.insert(db.end(), {-20, -20});
    const auto withJump = run(db);
    ASSERT_EQ(withJump.size(), busy.size() + 1);
    EXPECT_DOUBLE_EQ(withJump.back().beat.timeS, 261 * 0.01);
}

}  // namespace
}  // namespace lumelo
