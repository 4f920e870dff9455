// Counts every allocation of this process through a replaced global operator
// new, to prove that the analyzer's audio path allocates nothing once warm.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "AudioSignals.h"
#include "lumelo/audio/AudioAnalyzer.h"

namespace {
// Relaxed ordering is enough, because only the totals taken before and after the calls are
// compared.
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, so asking for at least one byte keeps a zero-size new from
    // throwing bad_alloc.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace

// Replacing every global form of new and delete sends them all through malloc and free. This keeps
// each free paired with a counted malloc.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
// This forwards to the nothrow scalar form, so an array allocation is counted once.
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// Frees are not counted, because the tests only check that no new blocks are taken.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace lumelo {
namespace {

using namespace lumelo::testing;

constexpr double rate = 48000;

// The noise runs the whole length, with kicks every 0.3 s from 1 s until half a second before the
// end.
std::vector<float> kicksOverNoise(double seconds) {
    auto s = silence(rate, seconds);
    addNoise(s, rate, 0, seconds, 0.05);
    for (double t = 1.0; t < seconds - 0.5; t += 0.3) {
        addKick(s, rate, t, 0.8);
    }
    return s;
}

TEST(AudioAnalyzerAllocation, NoneOnceACallOfThatLengthWasSeen) {
    const auto samples = kicksOverNoise(10);
    AudioAnalyzer analyzer(rate);
    const std::span<const float> all(samples);
    // The first call of 480 samples, one hop at 48 kHz, may size internal buffers, so the count
    // starts only after it.
    analyzer.process(all.first(480));  // the first call of this length may allocate

    const long before = allocations.load();
    std::size_t beats = 0;
    for (std::size_t at = 480; at + 480 <= samples.size(); at += 480) {
        beats += analyzer.process(all.subspan(at, 480)).size();
    }
    // An empty call must not allocate either.
    analyzer.process({});
    EXPECT_EQ(allocations.load() - before, 0);
    // This makes sure the analysis really ran and the zero count does not pass for no reason.
    EXPECT_GT(beats, 20u) << "the calls did find beats";
}

TEST(AudioAnalyzerAllocation, NoneForShorterCallsOfAnyLength) {
    const auto samples = kicksOverNoise(10);
    AudioAnalyzer analyzer(rate);
    const std::span<const float> all(samples);
    // A 4096-sample call first sizes everything for the longest call. The fixed seed makes the
    // random lengths from 0 to 4096 the same on every run.
    analyzer.process(all.first(4096));

    std::mt19937 random(3);
    std::uniform_int_distribution<std::size_t> length(0, 4096);
    const long before = allocations.load();
    std::size_t beats = 0;
    for (std::size_t at = 4096; at < samples.size();) {
        const std::size_t n = std::min(length(random), samples.size() - at);
        beats += analyzer.process(all.subspan(at, n)).size();
        at += n;
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_GT(beats, 20u);
}

TEST(AudioAnalyzerAllocation, TheCounterSeesAllocations) {
    const long before = allocations.load();
    // A new vector takes at least two blocks, the object and its buffer, so a counter that missed
    // allocations would fail here.
    auto* p = new std::vector<int>(100);
    delete p;
    EXPECT_GE(allocations.load() - before, 2);
}

}  // namespace
}  // namespace lumelo
