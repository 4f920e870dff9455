#pragma once

#include <map>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace lumelo {

class AppModel;
class AgentsAdaptor;

// The application's object on the session bus: org.freedesktop.Application
// (commands by URL or action name) and the read-only status interfaces
// com.quarnfield.lumelo.Light and com.quarnfield.lumelo.Agents.
class AppBusObject final : public QObject {
    Q_OBJECT

  public:
    AppBusObject(AppModel& model, QDBusConnection bus, QObject* parent = nullptr);
    ~AppBusObject() override;

    // Announces the monitor's per-tool activity from now on; call once the
    // monitor exists (after launch), so that this object never creates it.
    void watchAgentMonitor();

    // Registers the object at /com/quarnfield/lumelo; false when the path is taken.
    bool registerObject();

    AppModel& model() { return model_; }

  private:
    // Changes are announced once the events at hand are handled: a burst of
    // them (a flood of commands) makes one signal per interface, with the
    // last value of each property.
    void propertyChanged(const char* interface, const char* name, const QVariant& value);
    void announceChanges();

    AppModel& model_;
    QDBusConnection bus_;
    std::map<QString, QVariantMap> unannounced_;
    AgentsAdaptor* agents_ = nullptr;  // owned by this object
    std::vector<std::function<void()>> unobserve_;
};

class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

  public:
    explicit ApplicationAdaptor(AppBusObject* object)
        : QDBusAbstractAdaptor(object), object_(object) {}

  public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter,
                        const QVariantMap& platformData);

  private:
    AppBusObject* object_;
};

class LightAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quarnfield.lumelo.Light")
    Q_PROPERTY(bool IsOn READ isOn)
    Q_PROPERTY(double Brightness READ brightness)
    Q_PROPERTY(QString Effect READ effect)
    Q_PROPERTY(double Speed READ speed)
    Q_PROPERTY(QString AgentActivity READ agentActivity)
    Q_PROPERTY(bool IsHardware READ isHardware)
    Q_PROPERTY(double Level READ level)
    Q_PROPERTY(QString LedName READ ledName)
    Q_PROPERTY(QString LedProblem READ ledProblem)

  public:
    explicit LightAdaptor(AppBusObject* object) : QDBusAbstractAdaptor(object), object_(object) {}

    bool isOn() const;
    double brightness() const;
    QString effect() const;
    double speed() const;
    QString agentActivity() const;
    bool isHardware() const;
    double level() const;
    QString ledName() const;
    QString ledProblem() const;

  private:
    AppBusObject* object_;
};

class AgentsAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quarnfield.lumelo.Agents")
    // Tool raw value → activity raw value, for every tool.
    Q_PROPERTY(QVariantMap Activities READ activities)
    // Raw values of the tools whose hook files carry Lumelo's hooks.
    Q_PROPERTY(QStringList Connected READ connected)
    // Tool raw value → the hosts where one of its sessions waits ("" for this one).
    Q_PROPERTY(QVariantMap WaitingHosts READ waitingHosts)
    // Tool raw value → "<state word> <whole seconds ago>" of its last report,
    // for the tools heard from since the start.
    Q_PROPERTY(QVariantMap LastReports READ lastReports)

  public:
    explicit AgentsAdaptor(AppBusObject* object) : QDBusAbstractAdaptor(object), object_(object) {}

    QVariantMap activities() const;
    QStringList connected() const;
    QVariantMap waitingHosts() const;
    QVariantMap lastReports() const;

  private:
    AppBusObject* object_;
};

}  // namespace lumelo
