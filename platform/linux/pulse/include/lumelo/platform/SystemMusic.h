#pragma once

#include "MusicListener.h"
#include "lumelo/Scheduler.h"

class QObject;

namespace lumelo {

// Builds listeners that capture what the computer plays through the sound
// server. Their timers run on `scheduler`; their audio thread posts to the
// thread of `mainThreadContext`, which must outlive them.
MusicListenerFactory systemMusicFactory(Scheduler& scheduler, QObject* mainThreadContext);

}  // namespace lumelo
