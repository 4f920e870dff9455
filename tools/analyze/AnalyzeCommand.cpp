/*
 * Implements lumelo-analyze. run parses the arguments and picks a Source: a sound file decoded by
 * libsndfile, or raw floats from standard input at a given rate. analyze then feeds that Source
 * hop by hop into an AudioAnalyzer and prints beats, predicted beats or loudness. Usage mistakes
 * return 2 with the usage text, read failures return 1 after flushing what was already printed,
 * and success returns 0.
 */
#include "AnalyzeCommand.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "lumelo/audio/AudioAnalyzer.h"

namespace lumelo::analyze {

namespace {

constexpr const char* usage =
    "usage: lumelo-analyze [--beats] [--emit-time | --loudness] FILE\n"
    "  or:  lumelo-analyze [--beats] [--emit-time | --loudness] --rate HZ -\n"
    "Prints one line per beat: TIME STRENGTH (seconds, 0.45...1).\n"
    "  --beats      print the beats the beat tracker predicts instead, one\n"
    "               line each: the time at which the beat is heard\n"
    "  --emit-time  print the time at which the beat was reported instead;\n"
    "               with --beats, add it as a second column: BEAT DECIDED\n"
    "  --loudness   print TIME LEVEL (0...1) once per hop instead of beats\n"
    "  --rate HZ    sample rate of the raw 32-bit float mono samples read\n"
    "               from standard input when FILE is -\n"
    "  --version    print the version\n";

struct Options {
    bool help = false;
    bool beats = false;
    bool emitTime = false;
    bool loudness = false;
    std::optional<double> rateHz;
    std::string file;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// strtod must consume the whole text and yield a finite rate in (0, 1e9]. So "44100" passes, while
// "44k", "", "0" and "inf" throw UsageError.
double parseRate(const std::string& text) {
    char* end = nullptr;
    const double rate = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(rate) || rate <= 0 || rate > 1e9) {
        throw UsageError("--rate needs a sample rate in Hz, got \"" + text + "\"");
    }
    return rate;
}

// Options may come in any order. A lone "-" counts as FILE, because only arguments longer than one
// character that start with '-' are options. --help returns at once, ahead of any error later in
// the list, and the combination checks run only once the whole list is read.
Options parse(std::span<const std::string> args) {
    Options options;
    bool haveFile = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        } else if (arg == "--beats") {
            options.beats = true;
        } else if (arg == "--emit-time") {
            options.emitTime = true;
        } else if (arg == "--loudness") {
            options.loudness = true;
        } else if (arg == "--rate") {
            if (i + 1 == args.size()) {
                throw UsageError("--rate needs a sample rate in Hz");
            }
            // ++i consumes the value, so "--rate 48000" uses up two arguments.
            options.rateHz = parseRate(args[++i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else if (haveFile) {
            throw UsageError("one FILE only");
        } else {
            options.file = arg;
            haveFile = true;
        }
    }
    // --emit-time alone, and --beats with --emit-time, are allowed; --loudness excludes both.
    if (options.loudness && options.emitTime) {
        throw UsageError("--emit-time and --loudness exclude each other");
    }
    if (options.loudness && options.beats) {
        throw UsageError("--beats and --loudness exclude each other");
    }
    if (!haveFile) {
        throw UsageError("missing FILE");
    }
    if (options.file == "-" && !options.rateHz) {
        throw UsageError("reading samples from standard input needs --rate HZ");
    }
    if (options.file != "-" && options.rateHz) {
        throw UsageError("--rate applies only to standard input (FILE -)");
    }
    return options;
}

// Where mono blocks come from: fills `mono` with up to mono.size() frames and
// returns how many it filled; 0 at the end.
class Source {
  public:
    virtual ~Source() = default;
    virtual double rateHz() const = 0;
    virtual std::size_t read(std::span<float> mono) = 0;
};

class SoundFileSource final : public Source {
  public:
    // A file that cannot be opened, or that has no rate or channels, throws at construction,
    // before any output is printed.
    explicit SoundFileSource(const std::string& path) : path_(path) {
        file_.reset(sf_open(path.c_str(), SFM_READ, &info_));
        if (!file_) {
            throw ReadError("cannot read " + path + ": " + sf_strerror(nullptr));
        }
        if (info_.samplerate <= 0 || info_.channels <= 0) {
            throw ReadError("cannot read " + path + ": no sample rate or no channels");
        }
    }

    double rateHz() const override { return info_.samplerate; }

    std::size_t read(std::span<float> mono) override {
        const auto channels = static_cast<std::size_t>(info_.channels);
        // Grows to frames times channels and is reused across reads. For example, a 512-frame
        // block in stereo needs 1024 floats.
        interleaved_.resize(mono.size() * channels);
        const sf_count_t frames =
            sf_readf_float(file_.get(), interleaved_.data(), static_cast<sf_count_t>(mono.size()));
        if (sf_error(file_.get()) != SF_ERR_NO_ERROR) {
            throw ReadError("cannot read " + path_ + ": " + sf_strerror(file_.get()));
        }
        // The average of all channels, summed then scaled as the capture does.
        const float scale = 1.0f / static_cast<float>(channels);
        // Only the frames actually read are written into mono. A stereo frame of 0.4 and -0.2
        // becomes (0.4 + -0.2) * 0.5 = 0.1.
        for (std::size_t j = 0; j < static_cast<std::size_t>(frames); ++j) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) {
                sum += interleaved_[j * channels + c];
            }
            mono[j] = sum * scale;
        }
        return static_cast<std::size_t>(frames);
    }

  private:
    struct Closer {
        void operator()(SNDFILE* file) const { sf_close(file); }
    };
    std::string path_;
    SF_INFO info_{};
    std::unique_ptr<SNDFILE, Closer> file_;
    std::vector<float> interleaved_;
};

class RawSource final : public Source {
  public:
    RawSource(std::istream& in, double rateHz) : in_(in), rateHz_(rateHz) {}

    double rateHz() const override { return rateHz_; }

    // Reads native-order 32-bit floats straight into the block. A short read at the end returns
    // fewer frames, and a byte count not divisible by the float size means the input ended
    // mid-sample.
    std::size_t read(std::span<float> mono) override {
        in_.read(reinterpret_cast<char*>(mono.data()),
                 static_cast<std::streamsize>(mono.size_bytes()));
        const auto bytes = static_cast<std::size_t>(in_.gcount());
        if (bytes % sizeof(float) != 0) {
            throw ReadError("standard input ends inside a sample");
        }
        // Only bad() counts as an error. End of input just shortens this read, and the next call
        // returns 0, which ends the loop in analyze.
        if (in_.bad()) {
            throw ReadError("cannot read standard input");
        }
        return bytes / sizeof(float);
    }

  private:
    std::istream& in_;
    double rateHz_;
};

// Four decimals per column, so time 1.5 and strength 0.8 print as "1.5000 0.8000".
void printLine(std::ostream& out, double time, double value) {
    char line[64];
    std::snprintf(line, sizeof line, "%.4f %.4f\n", time, value);
    out << line;
}

void printTime(std::ostream& out, double time) {
    char line[32];
    std::snprintf(line, sizeof line, "%.4f\n", time);
    out << line;
}

void analyze(Source& source, const Options& options, const std::string& name, std::ostream& out) {
    AudioAnalyzer analyzer(source.rateHz());
    // One block holds one analyzer hop, so each process call advances a whole hop, except for a
    // shorter final block.
    std::vector<float> block(static_cast<std::size_t>(analyzer.hopSamples()));
    std::int64_t total = 0;
    // A read of 0 frames ends the loop; only the first n frames of the block are passed on.
    while (const std::size_t n = source.read(block)) {
        total += static_cast<std::int64_t>(n);
        const auto beats = analyzer.process(std::span(block).first(n));
        if (options.loudness) {
            // A line is printed only when sampleCount() lands on a hop boundary, so a block that
            // leaves it between boundaries prints nothing.
            if (analyzer.sampleCount() % analyzer.hopSamples() == 0) {
                printLine(out, analyzer.timeS(), analyzer.loudness());
            }
        } else if (options.beats) {
            // After every block, all of predictedBeats() is printed as it stands at that moment.
            for (const auto& beat : analyzer.predictedBeats()) {
                if (options.emitTime) {
                    printLine(out, beat.timeS, beat.decidedS);
                } else {
                    printTime(out, beat.timeS);
                }
            }
        } else {
            for (const auto& beat : beats) {
                // With --emit-time the printed time is the analyzer's position after the block
                // that reported the beat, not the beat's own time.
                printLine(out, options.emitTime ? analyzer.timeS() : beat.timeS, beat.strength);
            }
        }
    }
    // Input that yields no frames at all is an error, even though nothing failed to read.
    if (total == 0) {
        throw ReadError(name + " holds no audio");
    }
}

}  // namespace

int run(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
    Options options;
    try {
        options = parse(args);
    } catch (const UsageError& e) {
        // Usage errors print the message followed by the full usage text.
        err << "lumelo-analyze: " << e.what() << "\n" << usage;
        return 2;
    }
    if (options.help) {
        out << usage;
        return 0;
    }
    try {
        std::unique_ptr<Source> source;
        if (options.file == "-") {
            // parse guarantees a rate whenever FILE is "-", so dereferencing rateHz here always
            // finds a value.
            source = std::make_unique<RawSource>(in, *options.rateHz);
        } else {
            source = std::make_unique<SoundFileSource>(options.file);
        }
        analyze(*source, options, options.file == "-" ? "standard input" : options.file, out);
    } catch (const ReadError& e) {
        // Lines already printed are flushed before the error message, so the output up to the
        // failure is kept whole.
        out.flush();
        err << "lumelo-analyze: " << e.what() << "\n";
        return 1;
    }
    out.flush();
    return 0;
}

}  // namespace lumelo::analyze
