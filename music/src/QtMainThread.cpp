/*
 * Adapts a QObject into the listener's post function: each callable is queued on that object's
 * thread and run by its event loop.
 */
#include "lumelo/music/QtMainThread.h"

#include <QMetaObject>
#include <QObject>

namespace lumelo::music {

MusicListener::MainThreadPost qtMainThreadPost(QObject* context) {
    return [context](std::function<void()> fn) {
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
    };
}

}  // namespace lumelo::music
