#pragma once

#include "lumelo/runtime/Clock.h"

namespace lumelo {

// Seconds since boot on the monotonic clock (it stops while the machine sleeps).
double systemUptimeS();

// Seconds since the epoch on the wall clock, for times kept across restarts.
double wallClockS();

// systemUptimeS as a Clock.
inline Clock systemUptimeClock() {
    return &systemUptimeS;
}

}  // namespace lumelo
