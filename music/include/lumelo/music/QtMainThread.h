#pragma once

#include "lumelo/music/MusicListener.h"

class QObject;

namespace lumelo::music {

// Posts work to the thread of `context` (the main thread's application
// object, say) through its event queue; callable from any thread. `context`
// must outlive every listener and tap that posts through it.
MusicListener::MainThreadPost qtMainThreadPost(QObject* context);

}  // namespace lumelo::music
