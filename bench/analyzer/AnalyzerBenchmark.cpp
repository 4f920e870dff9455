// How fast the analyzer consumes audio: 480-sample blocks (10 ms) at 48 kHz,
// as the capture delivers them. "realtime" is seconds of audio per second.

#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "AudioSignals.h"
#include "lumelo/audio/AudioAnalyzer.h"

namespace {

using namespace lumelo;
using namespace lumelo::testing;

constexpr double rate = 48000;
constexpr std::size_t block = 480;

// Ten seconds of kicks, a bass note, a pad and hiss.
std::vector<float> music() {
    const double seconds = 10;
    auto s = silence(rate, seconds);
    addNoise(s, rate, 0, seconds, 0.05);
    addTone(s, rate, 55, 0, seconds, 0.2);
    addTone(s, rate, 440, 0, seconds, 0.1);
    for (double t = 0.25; t < seconds; t += 0.5) {
        addKick(s, rate, t, 0.8);
    }
    return s;
}

void run(benchmark::State& state, const std::vector<float>& samples, AudioAnalyzer& analyzer) {
    const std::span<const float> all(samples);
    std::size_t at = 0;
    std::size_t beats = 0;
    for (auto _ : state) {
        beats += analyzer.process(all.subspan(at, block)).size();
        at = at + 2 * block > samples.size() ? 0 : at + block;
    }
    benchmark::DoNotOptimize(beats);
    const auto samplesDone = static_cast<double>(state.iterations() * block);
    state.SetItemsProcessed(static_cast<std::int64_t>(samplesDone));
    state.counters["realtime"] =
        benchmark::Counter(samplesDone / rate, benchmark::Counter::kIsRate);
}

void BM_ProcessMusic(benchmark::State& state) {
    const auto samples = music();
    AudioAnalyzer analyzer(rate);
    run(state, samples, analyzer);
}
BENCHMARK(BM_ProcessMusic);

// Long silence after sound: the filter states decay towards subnormal numbers.
void BM_ProcessSilenceAfterSound(benchmark::State& state) {
    const auto samples = silence(rate, 10);
    AudioAnalyzer analyzer(rate);
    analyzer.process(music());
    for (int i = 0; i < 12; ++i) {
        analyzer.process(samples);
    }
    run(state, samples, analyzer);
}
BENCHMARK(BM_ProcessSilenceAfterSound);

}  // namespace

BENCHMARK_MAIN();
