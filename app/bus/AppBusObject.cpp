/*
 * Puts the app model on the session bus as one object carrying three adaptors: application, light
 * and agents. Changes of the engine's observables, the light status, the connected tools and, once
 * watchAgentMonitor is called, the agent monitor become PropertiesChanged signals. Each change
 * passes through propertyChanged, which collects values per interface and queues a single
 * announceChanges call. A burst of changes in one event-loop turn therefore becomes one signal per
 * interface. Every observation stores its undo in unobserve_, which the destructor runs before
 * taking the object off the bus.
 */
#include "AppBusObject.h"

#include <QDBusMessage>
#include <utility>

#include "AppModel.h"
#include "lumelo/contract/BusNames.h"

namespace lumelo {

namespace {

QString text(std::string_view view) {
    // The conversion is given an explicit length, because a string_view need not end in a zero.
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// The activation token a caller handed on, in force while its request runs:
// Qt raises a window with the token it finds in XDG_ACTIVATION_TOKEN (and
// then forgets it), which lets the compositor bring the window forward.
class ActivationToken {
  public:
    explicit ActivationToken(const QVariantMap& platformData) {
        const QString token = platformData.value(bus::activationTokenKey).toString();
        if (!token.isEmpty()) {
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
            set_ = true;
        }
    }
    ~ActivationToken() {
        if (set_) {
            qunsetenv("XDG_ACTIVATION_TOKEN");  // unused: it is good for one raise only
        }
    }
    ActivationToken(const ActivationToken&) = delete;
    ActivationToken& operator=(const ActivationToken&) = delete;

  private:
    // Only an instance that set the variable unsets it, so a request without a token leaves any
    // existing value alone.
    bool set_ = false;
};

}  // namespace

AppBusObject::AppBusObject(AppModel& model, QDBusConnection bus, QObject* parent)
    : QObject(parent), model_(model), bus_(std::move(bus)) {
    // The adaptors have this object as their QObject parent, which owns and deletes them; only the
    // agents adaptor is kept, so its getters can fill change signals.
    new ApplicationAdaptor(this);
    new LightAdaptor(this);
    agents_ = new AgentsAdaptor(this);

    auto& engine = model_.engine();
    // Subscribes to one observable and sends each new value, converted to a QVariant, as a
    // light-interface property; the undo holds the observable by reference, so the engine must
    // outlive this object.
    auto watch = [this](const auto& observable, const char* name, auto convert) {
        using Value = std::remove_cvref_t<decltype(observable.get())>;
        auto id = observable.observe([this, name, convert](const Value& value) {
            propertyChanged(bus::lightInterface, name, convert(value));
        });
        unobserve_.push_back([&observable, id] { observable.unobserve(id); });
    };
    watch(engine.isOn(), bus::isOnProperty, [](bool on) { return QVariant(on); });
    watch(engine.brightness(), bus::brightnessProperty,
          [](double value) { return QVariant(value); });
    watch(engine.effect(), bus::effectProperty,
          [](GlowEffect effect) { return QVariant(text(toString(effect))); });
    watch(engine.speed(), bus::speedProperty, [](double value) { return QVariant(value); });
    watch(engine.agentActivity(), bus::agentActivityProperty,
          [](AgentActivity activity) { return QVariant(text(toString(activity))); });

    // A model without a light chooser reports an empty LED name and problem, and sends no change
    // signals for them.
    if (auto* light = model_.light()) {
        auto lightId = light->status().observe([this](const LightChooser::Status& status) {
            // isHardware is read from the engine's driver rather than from the status; it is
            // current because the chooser sets the status after switching.
            propertyChanged(bus::lightInterface, bus::isHardwareProperty,
                            model_.engine().driver().isHardware());
            propertyChanged(bus::lightInterface, bus::ledNameProperty,
                            QString::fromStdString(status.ledName));
            propertyChanged(bus::lightInterface, bus::ledProblemProperty,
                            QString::fromStdString(status.problem));
        });
        unobserve_.push_back([light, lightId] { light->status().unobserve(lightId); });
    }

    const auto& connections = model_.connections().connected();
    auto connectedId = connections.observe([this](const std::set<AgentTool>&) {
        // The whole list is sent again from the adaptor, not the set handed to the observer, so
        // both getter and signal format the tools alike.
        propertyChanged(bus::agentsInterface, bus::connectedProperty, agents_->connected());
    });
    unobserve_.push_back([&connections, connectedId] { connections.unobserve(connectedId); });
}

AppBusObject::~AppBusObject() {
    for (auto& unobserve : unobserve_) {
        unobserve();
    }
    bus_.unregisterObject(bus::objectPath);
}

// Kept apart from the constructor: until it is called, activities and waiting hosts can be read
// but send no change signal.
void AppBusObject::watchAgentMonitor() {
    auto& monitor = model_.agents();
    auto refreshId = monitor.observeRefresh([this] {
        propertyChanged(bus::agentsInterface, bus::activitiesProperty, agents_->activities());
        propertyChanged(bus::agentsInterface, bus::waitingHostsProperty, agents_->waitingHosts());
    });
    unobserve_.push_back([&monitor, refreshId] { monitor.unobserveRefresh(refreshId); });
}

bool AppBusObject::registerObject() {
    // ExportAdaptors publishes the adaptors' interfaces, not this QObject's own slots.
    return bus_.registerObject(bus::objectPath, this, QDBusConnection::ExportAdaptors);
}

void AppBusObject::propertyChanged(const char* interface, const char* name, const QVariant& value) {
    // An empty map means no announcement is pending. The first change queues one, and later
    // changes in the same turn only fill the map, with a repeated property keeping its latest
    // value: brightness 0.3 then 0.5 sends one signal carrying 0.5.
    if (unannounced_.empty()) {
        QMetaObject::invokeMethod(this, &AppBusObject::announceChanges, Qt::QueuedConnection);
    }
    unannounced_[QString(interface)].insert(QString(name), value);
}

void AppBusObject::announceChanges() {
    // exchange empties the pending map before sending, so any change after this starts a new batch
    // with its own queued call.
    for (const auto& [interface, changed] : std::exchange(unannounced_, {})) {
        auto signal = QDBusMessage::createSignal(bus::objectPath, bus::propertiesInterface,
                                                 bus::propertiesChangedMember);
        // These are the standard PropertiesChanged arguments: the interface name, the changed
        // values, and an empty list of invalidated names.
        signal << interface << changed << QStringList();
        bus_.send(signal);
    }
}

void ApplicationAdaptor::Activate(const QVariantMap& platformData) {
    // The token is held for the whole request, so a window raised by perform can use it; it is
    // removed when the request returns.
    const ActivationToken token(platformData);
    object_->model().perform(GlowCommand::open());
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap& platformData) {
    const ActivationToken token(platformData);
    for (const auto& uri : uris) {
        // URIs that are not a command are skipped, and the rest are performed in the order given.
        if (auto command = GlowCommand::fromUrl(uri.toStdString())) {
            object_->model().perform(*command);
        }
    }
}

void ApplicationAdaptor::ActivateAction(const QString& actionName, const QVariantList& parameter,
                                        const QVariantMap& platformData) {
    const ActivationToken token(platformData);
    AppModel& model = object_->model();
    // The named actions are tested before GlowCommand::fromName, so those names never reach the
    // command lookup.
    if (actionName == QLatin1String(bus::feedbackAction)) {
        if (model.showFeedbackWindow) {
            model.showFeedbackWindow();
        }
        return;
    }
    if (actionName == QLatin1String(bus::useLightAction)) {
        auto* light = model.light();
        // Anything other than exactly one string parameter is ignored; an empty string selects
        // Automatic, because choose removes the setting.
        if (light && parameter.size() == 1 && parameter[0].typeId() == QMetaType::QString) {
            light->choose(parameter[0].toString().toStdString());
        }
        return;
    }
    if (actionName == QLatin1String(bus::settingsAction)) {
        std::optional<SettingsTab> tab;
        // With no parameter, settings open without a tab; with an unknown tab name, nothing opens
        // at all.
        if (!parameter.isEmpty()) {
            tab = settingsTabFromString(parameter.first().toString().toStdString());
            if (!tab) {
                return;  // a tab that does not exist
            }
        }
        if (model.showSettings) {
            model.showSettings(tab);
        }
        return;
    }
    // Any other action name is taken as a light command, and a name that is not one does nothing.
    if (auto command = GlowCommand::fromName(actionName.toStdString())) {
        model.perform(*command);
    }
}

bool LightAdaptor::isOn() const {
    return object_->model().engine().isOn().get();
}
double LightAdaptor::brightness() const {
    return object_->model().engine().brightness().get();
}
QString LightAdaptor::effect() const {
    return text(toString(object_->model().engine().effect().get()));
}
double LightAdaptor::speed() const {
    return object_->model().engine().speed().get();
}
QString LightAdaptor::agentActivity() const {
    return text(toString(object_->model().engine().agentActivity().get()));
}
bool LightAdaptor::isHardware() const {
    return object_->model().engine().driver().isHardware();
}
double LightAdaptor::level() const {
    // A live reading rather than an observable, so no change signal is ever sent for it.
    return object_->model().engine().liveLevel();
}

QVariantMap AgentsAdaptor::activities() const {
    QVariantMap map;
    const auto& perTool = object_->model().agents().perTool();
    // Every tool appears, as idle when the monitor has no entry for it, so the map always has the
    // same keys.
    for (auto tool : allAgentTools) {
        auto found = perTool.find(tool);
        auto activity = found == perTool.end() ? AgentActivity::idle : found->second.activity;
        map.insert(text(toString(tool)), text(toString(activity)));
    }
    return map;
}

QVariantMap AgentsAdaptor::waitingHosts() const {
    QVariantMap map;
    const auto& perTool = object_->model().agents().perTool();
    for (auto tool : allAgentTools) {
        QStringList hosts;
        if (auto found = perTool.find(tool); found != perTool.end()) {
            // A tool with no entry gets an empty list rather than being left out.
            for (const auto& host : found->second.waitingHosts) {
                hosts << QString::fromStdString(host);
            }
        }
        map.insert(text(toString(tool)), hosts);
    }
    return map;
}

QVariantMap AgentsAdaptor::lastReports() const {
    QVariantMap map;
    // Only tools that have reported appear. The age is truncated to whole seconds: state "working"
    // at 12.8 s gives "working 12".
    for (const auto& [tool, report] : object_->model().agents().lastReports()) {
        map.insert(text(toString(tool)), QString::fromStdString(report.state) + ' ' +
                                             QString::number(qint64(report.ageS)));
    }
    return map;
}

QStringList AgentsAdaptor::connected() const {
    QStringList tools;
    for (auto tool : object_->model().connections().connected().get()) {
        tools << text(toString(tool));
    }
    return tools;
}

QString LightAdaptor::ledName() const {
    auto* light = object_->model().light();
    // Without a light chooser, the name is an empty string.
    return light ? QString::fromStdString(light->status().get().ledName) : QString();
}

QString LightAdaptor::ledProblem() const {
    auto* light = object_->model().light();
    return light ? QString::fromStdString(light->status().get().problem) : QString();
}

}  // namespace lumelo
