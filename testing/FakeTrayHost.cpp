/*
 * Puts a StatusNotifierWatcher on a private bus, with its list of icons guarded by a mutex because
 * bus calls run on the watcher's thread while tests read items() from theirs. Setup starts the
 * thread, moves the watcher there, then exports it and takes the name; teardown undoes these steps
 * in reverse.
 */
#include "FakeTrayHost.h"

#include "TestSupport.h"

namespace lumelo::testing {

namespace {
constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
}  // namespace

QStringList FakeStatusNotifierWatcher::items() const {
    QMutexLocker lock(&mutex_);
    return items_;
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service,
                                                           const QDBusMessage& message) {
    QMutexLocker lock(&mutex_);
    // An item registers by its bus name, or by its object path on the sender.
    items_ << (service.startsWith('/') ? message.service() : service);
}

FakeTrayHost::FakeTrayHost(PrivateBus& bus, const QString& connectionName)
    : watcher_(new FakeStatusNotifierWatcher), connection_(bus.connect(connectionName)) {
    thread_.start();
    // Moved before being exported, so incoming calls are delivered on thread_ rather than on the
    // waiting main thread.
    watcher_->moveToThread(&thread_);
    running_ = connection_.registerObject(
                   watcherPath, watcher_,
                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
               connection_.registerService(watcherService);
}

FakeTrayHost::~FakeTrayHost() {
    connection_.unregisterService(watcherService);
    connection_.unregisterObject(watcherPath);
    // The thread is stopped and joined before the watcher is deleted, so no call can still be
    // running on it.
    thread_.quit();
    thread_.wait();
    delete watcher_;
}

}  // namespace lumelo::testing
