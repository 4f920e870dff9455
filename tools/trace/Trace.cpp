/*
 * Implements lumelo-trace. The command line is parsed into Options, then a GlowEngine is built
 * over a RecordingDriver that wraps a SimulatedDriver, all sharing one VirtualScheduler's clock.
 * Each --at event is turned into a closure and scheduled before engine.start, so it fires as run
 * advances virtual time in fixed steps. At each step run prints the time and the engine's live
 * level; with --commands the driver sink prints each command instead. Every step also feeds a
 * SwingCounter, whose busiest window --flashes prints. Parse failures travel as UsageError
 * exceptions up to run, which reports them with status 2.
 */
#include "Trace.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "lumelo/light/FlashLimiter.h"
#include "lumelo/light/GlowEngine.h"
#include "lumelo/light/RecordingDriver.h"
#include "lumelo/light/SimulatedDriver.h"
#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo::trace {

namespace {

// "steady, breathe, ...": every effect's raw value, in table order.
std::string effectNames() {
    // Joins the names in the order of glow_effect::rows, for both the help text and the
    // unknown-effect message.
    std::string names;
    for (const glow_effect::Row& row : glow_effect::rows) {
        names += (names.empty() ? "" : ", ") + std::string(row.rawValue);
    }
    return names;
}

const std::string usage =
    "usage: lumelo-trace [OPTION]...\n"
    "Plays the light engine on a simulated light in virtual time, from a fresh state\n"
    "(on, steady, brightness 1, speed 1, level 1), and prints time,level every step.\n"
    "  --effect NAME     " +
    effectNames() +
    "\n"
    "  --brightness B    0.05...1 (clamped)\n"
    "  --speed S         0.5...2 (clamped)\n"
    "  --seconds T       how long to play (default 10)\n"
    "  --step MS         sampling step in milliseconds (default 10)\n"
    "  --seed N          seed of the candle's random flicker\n"
    "  --at T:EVENT      at T seconds: on, off, brightness=B, speed=S, effect=NAME,\n"
    "                    beat=STRENGTH, loudness=L, agents=idle|working|needsYou,\n"
    "                    sleep, wake (repeatable)\n"
    "  --commands        print time,command for every driver command instead\n"
    "  --reduce-flashing play with \"Reduce flashing\" on\n"
    "  --flashes         print the number of swings (half flashes) in the trace's\n"
    "                    busiest second, then those swings, instead\n"
    "  --version         print the version\n";

// timeS is an absolute virtual time in seconds. apply is called on the engine once the scheduler
// reaches that time.
struct Event {
    double timeS;
    std::function<void(GlowEngine&)> apply;
};

// The optionals stay unset unless given, and run then leaves the engine's own defaults untouched.
// events keeps the --at order.
struct Options {
    std::optional<GlowEffect> effect;
    std::optional<double> brightness;
    std::optional<double> speed;
    std::optional<std::uint64_t> seed;
    double seconds = 10;
    double stepMs = 10;
    bool commands = false;
    bool reduceFlashing = false;
    bool flashes = false;
    std::vector<Event> events;
};

struct UsageError {
    std::string message;
};

// The whole text must be consumed. "1.5x" stops early at the x, an empty text is rejected, and
// "inf" or "nan" parse but fail the finiteness check. what names the option in the error, for
// example "--speed needs a number, not \"fast\"".
double parseNumber(std::string_view text, std::string_view what) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        throw UsageError{std::string(what) + " needs a number, not \"" + std::string(text) + "\""};
    }
    return value;
}

GlowEffect parseEffect(std::string_view text) {
    if (auto effect = glowEffectFromString(text)) {
        return *effect;
    }
    throw UsageError{"unknown effect \"" + std::string(text) + "\" (" + effectNames() + ")"};
}

Event parseEvent(std::string_view text) {
    // The split is at the first colon. "1.5" has no colon and is rejected, while "1.5:on" gives
    // time 1.5 and event "on".
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        throw UsageError{"--at needs T:EVENT, not \"" + std::string(text) + "\""};
    }
    const double timeS = parseNumber(text.substr(0, colon), "--at time");
    if (timeS < 0) {
        throw UsageError{"--at time must not be negative"};
    }
    const std::string_view event = text.substr(colon + 1);
    const auto equals = event.find('=');
    // When there is no '=', substr(0, npos) keeps the whole event as the name, and hasValue is
    // false.
    const std::string_view name = event.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : event.substr(equals + 1);
    const bool hasValue = equals != std::string_view::npos;

    // For valueless events: "on=1" is rejected rather than the value being ignored.
    auto plain = [&](auto apply) {
        if (hasValue) {
            throw UsageError{"event \"" + std::string(name) + "\" takes no value"};
        }
        return Event{timeS, apply};
    };
    // For events that need a number: "beat" with no "=VALUE" is rejected before any parsing. The
    // event name is used as the label in parse errors.
    auto number = [&] {
        if (!hasValue) {
            throw UsageError{"event \"" + std::string(name) + "\" needs =VALUE"};
        }
        return parseNumber(value, name);
    };

    if (name == "on") {
        return plain([](GlowEngine& engine) { engine.setOn(true); });
    }
    if (name == "off") {
        return plain([](GlowEngine& engine) { engine.setOn(false); });
    }
    if (name == "sleep") {
        return plain([](GlowEngine& engine) { engine.displayWillSleep(); });
    }
    if (name == "wake") {
        return plain([](GlowEngine& engine) { engine.displayDidWake(); });
    }
    if (name == "brightness") {
        const double b = number();
        return Event{timeS, [b](GlowEngine& engine) { engine.setBrightness(b); }};
    }
    if (name == "speed") {
        const double s = number();
        return Event{timeS, [s](GlowEngine& engine) { engine.setSpeed(s); }};
    }
    if (name == "beat") {
        const double strength = number();
        return Event{timeS, [strength](GlowEngine& engine) { engine.registerBeat(strength); }};
    }
    if (name == "loudness") {
        const double loudness = number();
        return Event{timeS, [loudness](GlowEngine& engine) { engine.setMusicLoudness(loudness); }};
    }
    if (name == "effect") {
        const GlowEffect effect = parseEffect(value);
        return Event{timeS, [effect](GlowEngine& engine) { engine.setEffect(effect); }};
    }
    if (name == "agents") {
        const auto activity = agentActivityFromString(value);
        if (!activity) {
            throw UsageError{"agents=" + std::string(value) + ": use idle, working or needsYou"};
        }
        return Event{timeS, [a = *activity](GlowEngine& engine) { engine.setAgentActivity(a); }};
    }
    // The error quotes the whole event with its value, for example "dance" or "volume=3".
    throw UsageError{"unknown event \"" + std::string(event) + "\""};
}

// Options are read left to right, so a repeated setting keeps its last value, while --at
// accumulates. The argument lambda advances i past the value it consumes, so the loop never reads
// a value as an option.
Options parse(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        auto argument = [&]() -> std::string_view {
            // A trailing option with no value, such as a lone "--seconds", is reported as needing
            // one.
            if (i + 1 >= args.size()) {
                throw UsageError{option + " needs a value"};
            }
            return args[++i];
        };
        if (option == "--effect") {
            options.effect = parseEffect(argument());
        } else if (option == "--brightness") {
            options.brightness = parseNumber(argument(), option);
        } else if (option == "--speed") {
            options.speed = parseNumber(argument(), option);
        } else if (option == "--seconds") {
            options.seconds = parseNumber(argument(), option);
            if (options.seconds <= 0) {
                throw UsageError{"--seconds must be positive"};
            }
        } else if (option == "--step") {
            options.stepMs = parseNumber(argument(), option);
            if (options.stepMs <= 0) {
                throw UsageError{"--step must be positive"};
            }
        } else if (option == "--seed") {
            const double seed = parseNumber(argument(), option);
            // The seed is parsed as a double, so "3" and "3.0" are accepted, while "-1" and "2.5"
            // are rejected.
            if (seed < 0 || seed != std::floor(seed)) {
                throw UsageError{"--seed needs a whole number"};
            }
            options.seed = static_cast<std::uint64_t>(seed);
        } else if (option == "--at") {
            options.events.push_back(parseEvent(argument()));
        } else if (option == "--commands") {
            options.commands = true;
        } else if (option == "--reduce-flashing") {
            options.reduceFlashing = true;
        } else if (option == "--flashes") {
            options.flashes = true;
        } else {
            throw UsageError{"unknown option \"" + option + "\""};
        }
    }
    // Both modes replace the level CSV with different output, so they cannot be combined.
    if (options.commands && options.flashes) {
        throw UsageError{"--commands and --flashes print different things: choose one"};
    }
    return options;
}

// Formats one number through a 32-byte buffer; snprintf truncates anything longer.
std::string formatted(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Help is checked before parsing, so --help wins even alongside an invalid option.
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << usage;
            return 0;
        }
    }
    Options options;
    try {
        options = parse(args);
    } catch (const UsageError& error) {
        // The message comes first, then the full usage text, both on err; nothing goes to out.
        err << "lumelo-trace: " << error.message << "\n" << usage;
        return 2;
    }

    VirtualScheduler scheduler;
    MemorySettingsStore store;
    RecordingDriver::Sink sink;
    if (options.commands) {
        out << "time,command\n";
        // Commands are printed as the driver receives them, interleaved with nothing else, because
        // level lines are off in this mode.
        sink = [&out](const DriverCommand& command) {
            out << formatted("%.4f", command.timeS) << ',' << command.describe() << '\n';
        };
    }
    auto driver = std::make_unique<RecordingDriver>(
        std::make_unique<SimulatedDriver>(scheduler.clock()), scheduler.clock(), sink);
    GlowEngine engine(std::move(driver), store, scheduler.clock(), scheduler);
    // Seeding before start makes the candle's flicker repeatable from run to run.
    if (options.seed) {
        engine.random().seed(*options.seed);
    }
    // Start-up settings are applied before start, in this order: reduce flashing, effect,
    // brightness, then speed.
    engine.setReduceFlashing(options.reduceFlashing);
    if (options.effect) {
        engine.setEffect(*options.effect);
    }
    if (options.brightness) {
        engine.setBrightness(*options.brightness);
    }
    if (options.speed) {
        engine.setSpeed(*options.speed);
    }
    for (const Event& event : options.events) {
        // The closure holds a reference into options.events, which is not changed again while the
        // scheduler runs.
        scheduler.schedule(event.timeS, [&engine, &event] { event.apply(engine); });
    }
    engine.start();

    const double stepS = options.stepMs / 1000;
    // Milliseconds, unless the step asks for finer times.
    const char* timeFormat = options.stepMs == std::floor(options.stepMs) ? "%.3f" : "%.6f";
    // The small epsilon covers division error. With 10 s and a 0.01 s step the quotient may fall
    // just below 1000, and the epsilon still yields 1000 steps. The loop then prints 1001 samples,
    // from 0 to 10.000.
    const auto samples = static_cast<long>(std::floor(options.seconds / stepS + 1e-9));
    const bool levels = !options.commands && !options.flashes;
    if (levels) {
        out << "time,level\n";
    }
    SwingCounter swings;
    for (long i = 0; i <= samples; ++i) {
        // Each time is computed as i times the step rather than summed step by step, so rounding
        // error does not build up.
        const double timeS = static_cast<double>(i) * stepS;
        scheduler.advanceTo(timeS);
        if (levels) {
            out << formatted(timeFormat, timeS) << ',' << formatted("%.4f", engine.liveLevel())
                << '\n';
        }
        // Swings are counted in every mode but printed only with --flashes.
        swings.add(timeS, engine.liveLevel());
    }
    if (options.flashes) {
        const auto busiest = SwingCounter::busiestWindow(swings.swings());
        out << "swings in the busiest second: " << busiest.size() << "\nstart,from,to\n";
        for (const Swing& swing : busiest) {
            out << formatted(timeFormat, swing.startS) << ',' << formatted("%.4f", swing.from)
                << ',' << formatted("%.4f", swing.to) << '\n';
        }
    }
    return 0;
}

}  // namespace lumelo::trace
