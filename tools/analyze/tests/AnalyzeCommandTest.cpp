/*
 * Tests the lumelo-analyze command by calling run with string streams in place of the terminal.
 * Synthetic music is written through libsndfile into a fresh temporary directory that each test's
 * SetUp creates and TearDown deletes. Output is compared with an analyzer fed directly, with the
 * known kick times, or with the output for the same audio given another way. pairs parses
 * two-column output and fails the test on any line that does not match. The last test runs the
 * built binary through the shell to check the real exit status and streams.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "AnalyzeCommand.h"
#include "AudioSignals.h"
#include "lumelo/audio/AudioAnalyzer.h"

namespace lumelo::analyze {
namespace {

namespace fs = std::filesystem;
using namespace lumelo::testing;

// Used both as the files' sample rate and for the directly fed analyzer, so 480 samples make one
// 10 ms hop.
constexpr double rate = 48000;

// Kicks every half second from 1.5 s over a steady bass note and a pad.
std::vector<float> music(double seconds) {
    auto s = silence(rate, seconds);
    addTone(s, rate, 80, 0.3, seconds, 0.05);
    addTone(s, rate, 440, 0.3, seconds, 0.05);
    // Kicks stop before the last half second; for music(6) they fall at 1.5, 2.0 … 5.0, which is
    // the eight beats the tests expect, since 5.5 is not below 5.5.
    for (double t = 1.5; t < seconds - 0.5; t += 0.5) {
        addKick(s, rate, t, 0.6);
    }
    return s;
}

struct Result {
    int status;
    std::string out;
    std::string err;
};

// The input string becomes the command's standard input; it is empty unless raw samples are being
// tested.
Result runWith(std::vector<std::string> args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = run(args, in, out, err);
    return {status, out.str(), err.str()};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

std::vector<std::pair<double, double>> pairs(const std::string& text) {
    std::vector<std::pair<double, double>> result;
    // The first column takes any number of whole digits, the second exactly one, and both need
    // four decimals. Strengths and levels below 10 therefore parse, and a line in another format
    // fails the test.
    const std::regex format(R"(^(\d+\.\d{4}) (\d\.\d{4})$)");
    for (const auto& line : lines(text)) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, format)) << line;
        // m is empty when the line did not match, so that line is skipped after the failure is
        // recorded.
        if (!m.empty()) {
            result.emplace_back(std::stod(m[1]), std::stod(m[2]));
        }
    }
    return result;
}

class AnalyzeCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so it is given the string's writable buffer. The
        // ASSERT in SetUp stops the test before anything is written.
        std::string pattern = (fs::temp_directory_path() / "analyze-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Removes the directory with every file the test wrote into it.
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the channels (equal lengths) as one file of the given format.
    std::string write(const std::string& name, const std::vector<std::vector<float>>& channels,
                      int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
        const std::string path = (dir_ / name).string();
        SF_INFO info{};
        info.samplerate = static_cast<int>(rate);
        info.channels = static_cast<int>(channels.size());
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        // The open failure is already recorded by the EXPECT above; the path is still returned so
        // the caller can go on.
        if (!file) {
            return path;
        }
        // The frame count comes from the first channel, so at least one channel must be passed. An
        // empty channel, as in the no-frames case, writes a file with zero frames.
        const std::size_t frames = channels.front().size();
        std::vector<float> interleaved(frames * channels.size());
        for (std::size_t j = 0; j < frames; ++j) {
            for (std::size_t c = 0; c < channels.size(); ++c) {
                // libsndfile expects interleaved frames: in stereo, frame 3 of the right channel
                // goes to index 3*2+1 = 7.
                interleaved[j * channels.size() + c] = channels[c][j];
            }
        }
        sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
        sf_close(file);
        return path;
    }

    fs::path dir_;
};

TEST_F(AnalyzeCommand, PrintsTheAnalyzersBeatsOfAFile) {
    const auto mono = music(6);
    const auto path = write("music.wav", {mono, mono});
    const auto result = runWith({path});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // Exactly what the analyzer finds in 10 ms blocks.
    AudioAnalyzer analyzer(rate);
    std::string expected;
    for (const auto& beat : feed(analyzer, mono, 480)) {
        char line[64];
        std::snprintf(line, sizeof line, "%.4f %.4f\n", beat.timeS, beat.strength);
        expected += line;
    }
    EXPECT_EQ(result.out, expected);
    const auto beats = pairs(result.out);
    // Eight kicks in six seconds of music, each found within 30 ms of its time.
    ASSERT_EQ(beats.size(), 8u);
    for (std::size_t i = 0; i < beats.size(); ++i) {
        EXPECT_NEAR(beats[i].first, 1.5 + 0.5 * static_cast<double>(i), 0.03);
    }
}

TEST_F(AnalyzeCommand, AveragesChannelsToMono) {
    const auto mono = music(4);
    std::vector<float> half(mono), zeros(mono.size(), 0.0f);
    for (auto& s : half) {
        s *= 0.5f;
    }
    // Averaging is checked two ways. Three identical channels average back to the mono signal
    // itself. A channel beside silence averages to half amplitude, matching a mono file scaled by
    // 0.5.
    const auto reference = runWith({write("mono.wav", {mono})});
    ASSERT_EQ(reference.status, 0);
    ASSERT_FALSE(reference.out.empty());
    EXPECT_EQ(runWith({write("same.wav", {mono, mono, mono})}).out, reference.out);
    EXPECT_EQ(runWith({write("left.wav", {mono, zeros})}).out,
              runWith({write("half.wav", {half})}).out);
}

// FLAC here is 16-bit and Vorbis is lossy, so only the beat count and times are checked, not
// byte-exact output.
TEST_F(AnalyzeCommand, ReadsCompressedFormats) {
    const auto mono = music(6);
    struct Row {
        const char* name;
        int format;
    } const rows[] = {
        {"music.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = runWith({write(row.name, {mono}, row.format)});
        ASSERT_EQ(result.status, 0) << result.err;
        const auto beats = pairs(result.out);
        ASSERT_EQ(beats.size(), 8u);
        for (std::size_t i = 0; i < beats.size(); ++i) {
            EXPECT_NEAR(beats[i].first, 1.5 + 0.5 * static_cast<double>(i), 0.03);
        }
    }
}

TEST_F(AnalyzeCommand, EmitTimeIsOneHopAfterThePeak) {
    const auto path = write("music.wav", {music(6)});
    const auto peaks = pairs(runWith({path}).out);
    const auto emitted = pairs(runWith({"--emit-time", path}).out);
    ASSERT_EQ(emitted.size(), peaks.size());
    ASSERT_FALSE(peaks.empty());
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        // With --emit-time the time column moves exactly one hop (0.01 s) later, and the strength
        // is unchanged.
        EXPECT_NEAR(emitted[i].first, peaks[i].first + 0.01, 1e-9);
        EXPECT_EQ(emitted[i].second, peaks[i].second);
    }
}

TEST_F(AnalyzeCommand, BeatsPrintsThePredictedBeats) {
    // Kicks every half second from 1.5 s to 11 s: the tracker locks within a
    // few seconds and then lands on each one (and expects a beat or two more
    // after the last).
    const auto mono = music(12);
    const auto path = write("music.wav", {mono});
    const auto result = runWith({"--beats", path});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<double> beats;
    for (const auto& line : lines(result.out)) {
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(^\d+\.\d{4}$)"))) << line;
        beats.push_back(std::stod(line));
    }
    std::vector<double> late;
    // Only beats between 6.0 and 11.0 are compared. Earlier ones fall while the tracker is still
    // locking, and later ones are predictions past the last kick.
    std::copy_if(beats.begin(), beats.end(), std::back_inserter(late),
                 [](double t) { return t > 5.9 && t < 11.1; });
    ASSERT_EQ(late.size(), 11u) << result.out;
    for (std::size_t i = 0; i < late.size(); ++i) {
        EXPECT_NEAR(late[i], 6.0 + 0.5 * static_cast<double>(i), 0.02);
    }

    // The second column is when each was decided: never later than one hop
    // after the beat; the beats themselves are those above.
    const auto decided = runWith({"--beats", "--emit-time", path});
    ASSERT_EQ(decided.status, 0) << decided.err;
    const auto columns = lines(decided.out);
    ASSERT_EQ(columns.size(), beats.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        double beat = 0, at = 0;
        // Each --emit-time line must hold exactly two numbers: the beat and when it was decided.
        ASSERT_EQ(std::sscanf(columns[i].c_str(), "%lf %lf", &beat, &at), 2) << columns[i];
        EXPECT_EQ(beat, beats[i]);
        // A decision may come before its beat, since the beat is predicted, but never more than
        // one hop after it.
        EXPECT_LE(at, beat + 0.01 + 1e-9);
    }

    // The float samples' bytes are passed in the machine's own byte order, as the command reads
    // raw 32-bit floats from standard input.
    const std::string raw(reinterpret_cast<const char*>(mono.data()), mono.size() * sizeof(float));
    EXPECT_EQ(runWith({"--beats", "--emit-time", "--rate", "48000", "-"}, raw).out, decided.out);
}

TEST_F(AnalyzeCommand, LoudnessOncePerHop) {
    auto mono = music(3);
    // Three seconds at 48000 Hz is 144000 samples, or 300 hops of 480. The extra 100 samples fill
    // no hop, so exactly 300 lines are expected.
    mono.resize(mono.size() + 100);  // a partial hop at the end prints nothing
    const auto levels = pairs(runWith({"--loudness", write("music.wav", {mono})}).out);
    ASSERT_EQ(levels.size(), 300u);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Line i reports the end of hop i+1: the first line is at 0.01 s and the last at 3.00 s.
        EXPECT_NEAR(levels[i].first, 0.01 * static_cast<double>(i + 1), 1e-9);
        EXPECT_GE(levels[i].second, 0.0);
        EXPECT_LE(levels[i].second, 1.0);
    }
    EXPECT_EQ(levels.front().second, 0.0) << "silence before the music";
    EXPECT_GT(levels.back().second, 0.5);
}

TEST_F(AnalyzeCommand, RawSamplesFromStandardInput) {
    const auto mono = music(6);
    const std::string raw(reinterpret_cast<const char*>(mono.data()), mono.size() * sizeof(float));
    const auto fromFile = runWith({write("music.wav", {mono})});
    const auto fromInput = runWith({"--rate", "48000", "-"}, raw);
    EXPECT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(fromInput.out, fromFile.out);
}

TEST_F(AnalyzeCommand, HelpGoesToStandardOutput) {
    const auto result = runWith({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("usage: lumelo-analyze"), std::string::npos);
}

TEST_F(AnalyzeCommand, ErrorsAreReportedWithANonZeroStatus) {
    const std::string missing = (dir_ / "missing.wav").string();
    const std::string empty = (dir_ / "empty.wav").string();
    // Creates a zero-byte file, which libsndfile cannot open, so it counts as unreadable and not
    // as empty audio.
    std::ofstream(empty).close();
    const std::string noFrames = write("silent.wav", {std::vector<float>{}});
    struct Row {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string message;
    } const rows[] = {
        {{missing}, "", 1, "cannot read " + missing + ": "},
        {{empty}, "", 1, "cannot read " + empty + ": "},
        {{noFrames}, "", 1, noFrames + " holds no audio"},
        {{"--rate", "48000", "-"}, "", 1, "standard input holds no audio"},
        {{"--rate", "48000", "-"}, "12345", 1, "standard input ends inside a sample"},
        {{}, "", 2, "missing FILE"},
        {{"-"}, "", 2, "reading samples from standard input needs --rate HZ"},
        {{"--rate", "0", "-"}, "", 2, "--rate needs a sample rate in Hz"},
        {{"--rate", "fast", "-"}, "", 2, "--rate needs a sample rate in Hz"},
        {{"--rate"}, "", 2, "--rate needs a sample rate in Hz"},
        {{"--rate", "48000", noFrames}, "", 2, "--rate applies only to standard input"},
        {{"--emit-time", "--loudness", noFrames},
         "",
         2,
         "--emit-time and --loudness exclude each other"},
        {{"--beats", "--loudness", noFrames}, "", 2, "--beats and --loudness exclude each other"},
        {{"--fast", noFrames}, "", 2, "unknown option --fast"},
        {{noFrames, noFrames}, "", 2, "one FILE only"},
    };
    // Each row checks the exit status and that the prefixed message appears somewhere in err. A
    // search is used rather than equality, so text after the message, such as the reason after
    // "cannot read PATH: ", may differ.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const auto result = runWith(row.args, row.input);
        EXPECT_EQ(result.status, row.status);
        EXPECT_NE(result.err.find("lumelo-analyze: " + row.message), std::string::npos)
            << result.err;
    }
}

// The real program, as a process.
TEST_F(AnalyzeCommand, RunsAsAProgram) {
    const auto path = write("music.wav", {music(6)});
    const std::string out = (dir_ / "out.txt").string();
    const std::string err = (dir_ / "err.txt").string();
    // Paths are single-quoted for the shell, and both streams are redirected to files. The result
    // is the process's exit code, or -1 if it did not exit normally.
    auto shell = [&](const std::string& file) {
        const std::string command = std::string("'") + LUMELO_ANALYZE_BINARY + "' '" + file +
                                    "' >'" + out + "' 2>'" + err + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto slurp = [](const std::string& file) {
        std::ifstream stream(file);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    };
    EXPECT_EQ(shell(path), 0);
    // The separate process must print exactly what the in-process call prints for the same file.
    EXPECT_EQ(slurp(out), runWith({path}).out);
    EXPECT_EQ(shell((dir_ / "missing.wav").string()), 1);
    EXPECT_NE(slurp(err).find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace lumelo::analyze
