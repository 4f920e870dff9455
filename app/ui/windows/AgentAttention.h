#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

#include "lumelo/storage/SettingsStore.h"
#include "ui/adapters/AgentsFeed.h"

namespace lumelo {

// What tells the user, outside the windows, that agents wait for them: a
// line per waiting session for the tray, and, when the user asked for it in
// the Agents settings, a desktop notification each time a session begins to
// wait. Main thread only.
class AgentAttention : public QObject {
    Q_OBJECT
  public:
    // The Agents settings' switch; off unless the user turns it on.
    static constexpr const char* notifiesKey = "notifiesWhenAgentsWait";

    // Shows one desktop notification in place of the one shown before.
    using Notify = std::function<void(const QString& summary, const QString& body)>;

    AgentAttention(AgentsFeed& feed, SettingsStore& defaults, Notify notify,
                   QObject* parent = nullptr);

    // "Claude Code needs you — ~/src/app", one per waiting session, the one
    // that began to wait first first; empty while no agent waits.
    const QStringList& lines() const { return lines_; }

    static bool notifies(const SettingsStore& defaults);
    static void setNotifies(SettingsStore& defaults, bool on);

  signals:
    void linesChanged();

  private:
    void sync();

    AgentsFeed& feed_;
    SettingsStore& defaults_;
    Notify notify_;
    QStringList lines_;
    quint64 told_ = 0;  // the last session that began to wait, as far as heard
};

}  // namespace lumelo
