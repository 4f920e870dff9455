#pragma once

#include "lumelo/ports/MusicInput.h"
#include "lumelo/runtime/Scheduler.h"

class QObject;

namespace lumelo {

// Builds listeners that capture what the computer plays through the sound
// server. Their timers run on `scheduler`; their audio thread posts to the
// thread of `mainThreadContext`, which must outlive them.
MusicInputFactory systemMusicFactory(Scheduler& scheduler, QObject* mainThreadContext);

}  // namespace lumelo
