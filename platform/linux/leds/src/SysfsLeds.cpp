/*
 * Lists the entries of the LED folder under a sysfs root, each with a kind guessed from its name
 * or device path, and opens one by name as a SteppedLightClient. The root and the system-bus
 * address come from the constructor, or from the environment when built from a LightAccess.
 * Opening reads max_brightness, brightness and trigger, then picks a writer: LogindLedWriter over
 * the system bus first, else direct writes to the brightness file when that is writable. A write
 * fault reaches the caller's onFault, reworded when the LED's folder has vanished.
 */
#include "lumelo/platform/SysfsLeds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "lumelo/light/SteppedLightClient.h"
#include "lumelo/platform/LedWriter.h"

namespace lumelo {

namespace {

// The text of a small sysfs attribute; nothing when it is not a plain file
// (a FIFO in its place would hold the app until someone writes to it).
std::string readAttribute(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, O_NOCTTY keeps a terminal
    // device from becoming the controlling terminal, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    struct stat opened {};
    // The type is checked with fstat on the opened descriptor, not on the path, so it is the very
    // file that gets read. There is a single read of at most 4096 bytes; a failed or empty read
    // gives the empty string.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        char buffer[4096];
        const auto count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            text.assign(buffer, std::size_t(count));
        }
    }
    ::close(fd);
    return text;
}

std::optional<int> readNumber(const std::filesystem::path& file) {
    std::istringstream in(readAttribute(file));
    int value = 0;
    // Skips leading whitespace and takes the first integer, so "255\n" gives 255. An empty text, a
    // non-number or a value out of int range fails extraction and gives nullopt.
    if (in >> value) {
        return value;
    }
    return std::nullopt;
}

// The trigger file lists every trigger with the active one in brackets;
// empty when none is.
std::string activeTrigger(const std::filesystem::path& file) {
    std::istringstream in(readAttribute(file));
    std::string word;
    while (in >> word) {
        // The size check excludes a bare "[]". "none [kbd-capslock]" gives "kbd-capslock";
        // "[none]" counts as no trigger.
        if (word.size() > 2 && word.front() == '[' && word.back() == ']') {
            return word == "[none]" ? std::string() : word.substr(1, word.size() - 2);
        }
    }
    return {};
}

bool contains(std::string text, std::string_view part) {
    // Only the text is lowercased, so part must already be lower case to match.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text.find(part) != std::string::npos;
}

}  // namespace

SysfsLeds::SysfsLeds(std::filesystem::path sysfsRoot, std::string systemBusAddress,
                     Scheduler& scheduler, Clock clock)
    : root_(std::move(sysfsRoot)),
      systemBusAddress_(std::move(systemBusAddress)),
      scheduler_(scheduler),
      clock_(std::move(clock)) {}

SysfsLeds::SysfsLeds(const LightAccess& access)
    : SysfsLeds(rootFromEnvironment(), access.drive ? systemBusFromEnvironment() : std::string(),
                access.scheduler, access.clock) {}

std::filesystem::path SysfsLeds::rootFromEnvironment() {
    const char* root = std::getenv("LUMELO_SYSFS");
    // An empty variable counts as unset.
    return root && *root ? std::filesystem::path(root) : std::filesystem::path("/sys");
}

std::string SysfsLeds::systemBusFromEnvironment() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address && *address ? address : "unix:path=/run/dbus/system_bus_socket";
}

// Checks run in order: "logo" anywhere, case-insensitively, wins; then the case-sensitive suffix
// "kbd_backlight"; then the resolved device link containing "/usb", for example
// ".../usb1/1-1/...". An unresolvable link gives other.
LedKind SysfsLeds::kindOf(const std::filesystem::path& led) const {
    const auto name = led.filename().string();
    if (contains(name, "logo")) {
        return LedKind::logo;
    }
    if (name.ends_with("kbd_backlight")) {
        return LedKind::keyboardBacklight;
    }
    std::error_code error;
    const auto device = std::filesystem::canonical(led / "device", error);
    if (!error && contains(device.string(), "/usb")) {
        return LedKind::usbLight;
    }
    return LedKind::other;
}

std::vector<LedInfo> SysfsLeds::list() const {
    std::vector<LedInfo> leds;
    std::error_code error;
    // A missing folder sets error and yields no entries, so the list is empty rather than an
    // exception. Every entry is listed, whatever its type.
    for (const auto& entry : std::filesystem::directory_iterator(folder(), error)) {
        leds.push_back({entry.path().filename().string(), kindOf(entry.path())});
    }
    std::sort(leds.begin(), leds.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return leds;
}

LightProvider::Opening SysfsLeds::open(const std::string& name,
                                       std::function<void(std::string)> onFault) {
    const auto path = folder() / name;
    std::error_code error;
    // Empty names and names containing '/' are refused before any file is touched, so "../leds" is
    // rejected.
    if (name.empty() || name.find('/') != std::string::npos ||
        !std::filesystem::exists(path, error)) {
        return {nullptr, "The light " + name + " is not there."};
    }
    const auto maxBrightness = readNumber(path / "max_brightness");
    const auto brightness = readNumber(path / "brightness");
    // A max below 1 is refused. The current brightness is clamped into [0, max] below. A FIFO in
    // place of either file reads as nothing and lands here.
    if (!maxBrightness || *maxBrightness < 1 || !brightness) {
        return {nullptr, "Lumelo can't read the brightness of " + name + "."};
    }
    std::unique_ptr<LightWriter> writer =
        LogindLedWriter::connect(systemBusAddress_, name, path / "trigger");
    // The file writer is tried only when logind could not be reached, and only if the process may
    // write the brightness file.
    if (!writer && ::access((path / "brightness").c_str(), W_OK) == 0) {
        writer = std::make_unique<FileLedWriter>(path / "brightness", name, scheduler_, clock_);
    }
    if (!writer) {
        return {nullptr, "Lumelo can't set " + name +
                             ": there is no login manager on the system bus and its brightness "
                             "file is not writable."};
    }
    // An empty trigger means none was active, which also sets hasTrigger to false.
    const std::string trigger = activeTrigger(path / "trigger");
    SteppedLightClient::Light led{.name = name,
                                  .maxBrightness = *maxBrightness,
                                  .brightness = std::clamp(*brightness, 0, *maxBrightness),
                                  .isLogo = kindOf(path) == LedKind::logo,
                                  .hasTrigger = !trigger.empty(),
                                  .trigger = trigger};
    // A write that fails because the LED went away (a USB light unplugged)
    // says so.
    auto toldFault = [path, name, onFault = std::move(onFault)](std::string reason) {
        std::error_code missing;
        // The error_code overload keeps a failed check from throwing. If the folder cannot be
        // seen, the writer's own reason is replaced by "gone".
        if (!std::filesystem::exists(path, missing)) {
            reason = "The light " + name + " is gone.";
        }
        if (onFault) {
            onFault(std::move(reason));
        }
    };
    // An empty problem marks success.
    return {std::make_unique<SteppedLightClient>(std::move(led), std::move(writer), scheduler_,
                                                 clock_, std::move(toldFault)),
            {}};
}

}  // namespace lumelo
