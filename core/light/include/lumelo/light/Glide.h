#pragma once

#include <functional>

#include "lumelo/light/LogoDriver.h"
#include "lumelo/runtime/CancellableTask.h"
#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Task.h"

namespace lumelo {

// Returns true when a glide should be abandoned (the thing it was aiming for
// has changed). Checked before each sub-step and at every 10 ms poll.
using GlideWatch = std::function<bool()>;

// Moves the light from its current level to `target` (0...1) so that it
// arrives `durationS` seconds later, with nothing but the driver's fades
// toward either end and holds. Away from the ends it aims at up to four
// intermediate levels on an ease-out curve, planning each fade from the level
// it finds, and polls the level every 10 ms. Targets at an end get one full
// fade. The glide ends with `hold()` whether it arrived, was cancelled or its
// watch fired. `task`, `driver` and `clock` must outlive the returned Task.
Task glide(CancellableTask& task, LogoDriver& driver, const Clock& clock, double target,
           double durationS, GlideWatch watch = {});

}  // namespace lumelo
