/*
 * Reads monotonic uptime, unaffected by clock changes, and wall-clock time since the Unix epoch,
 * both as seconds in a double.
 */
#include "lumelo/platform/SystemClock.h"

#include <time.h>

namespace lumelo {

double systemUptimeS() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double wallClockS() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace lumelo
