#pragma once

#include <functional>

class QObject;

namespace lumelo {

// Posts work to the thread of `context` (the main thread's application
// object, say) through its event queue; callable from any thread. `context`
// must outlive everything that posts through it.
std::function<void(std::function<void()>)> qtMainThreadPost(QObject* context);

}  // namespace lumelo
