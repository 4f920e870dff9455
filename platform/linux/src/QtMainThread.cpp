/*
 * Returns a poster that queues each function on the event loop of context's thread, so it runs
 * later and never inside the call.
 */
#include "lumelo/platform/QtMainThread.h"

#include <QMetaObject>
#include <QObject>

namespace lumelo {

std::function<void(std::function<void()>)> qtMainThreadPost(QObject* context) {
    return [context](std::function<void()> fn) {
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
    };
}

}  // namespace lumelo
