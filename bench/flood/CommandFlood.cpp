// Posts command notifications on the session bus as fast as asked:
//
//   command_flood RATE SECONDS
//
// RATE notifications a second for SECONDS, in 10 ms batches, cycling through
// commands that each change the light (toggle, effects, brightness steps).
// Prints how many it posted. For the flood benchmark; not installed.
#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumelo/contract/BusNames.h"

namespace {

double nowS() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: command_flood RATE SECONDS\n");
        return 2;
    }
    const double rate = std::atof(argv[1]);
    const double seconds = std::atof(argv[2]);
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) {
        std::fprintf(stderr, "command_flood: no session bus\n");
        return 1;
    }
    std::vector<std::string> names;
    for (const char* command :
         {"toggle", "effect.candle", "brightness.40", "effect.pulse", "brightness.80", "toggle",
          "effect.breathe", "brightness.20", "effect.beacon", "brightness.100"}) {
        names.push_back(std::string(lumelo::bus::commandNotificationPrefix) + command);
    }
    const double startS = nowS();
    long posted = 0;
    for (int batch = 0; batch < int(seconds * 100); ++batch) {
        const long due = long(rate * (batch + 1) / 100.0);
        for (; posted < due; ++posted) {
            const auto& name = names[std::size_t(posted) % names.size()];
            if (sd_bus_emit_signal(bus, lumelo::bus::notificationsPath,
                                   lumelo::bus::notificationsInterface, lumelo::bus::postedMember,
                                   "sa{sv}", name.c_str(), 0) < 0) {
                sd_bus_flush(bus);
            }
        }
        sd_bus_flush(bus);
        const double waitS = startS + (batch + 1) / 100.0 - nowS();
        if (waitS > 0) {
            const timespec pause{0, long(waitS * 1e9)};
            nanosleep(&pause, nullptr);
        }
    }
    sd_bus_flush(bus);
    std::printf("%ld\n", posted);
    sd_bus_flush_close_unref(bus);
    return 0;
}
