/*
 * Turns GlowEngine's observables into Qt signals. The constructor subscribes to five of them, and
 * each change emits its own typed signal followed by the generic changed(). The observer ids are
 * kept so the destructor can unsubscribe each one. Because the destructor reaches the engine
 * again, the engine must outlive the bridge.
 */
#include "ui/EngineBridge.h"

namespace lumelo {

namespace {

// Observing does not change the engine's state; the engine hands out its
// observables read-only so that views cannot assign them.
template <class T>
Observable<T>& watchable(const Observable<T>& observable) {
    return const_cast<Observable<T>&>(observable);
}

}  // namespace

EngineBridge::EngineBridge(GlowEngine& engine, QObject* parent) : QObject(parent), engine_(engine) {
    isOnId_ = watchable(engine.isOn()).observe([this](bool on) {
        emit isOnChanged(on);
        emit changed();
    });
    effectId_ = watchable(engine.effect()).observe([this](GlowEffect effect) {
        emit effectChanged(effect);
        emit changed();
    });
    brightnessId_ = watchable(engine.brightness()).observe([this](double value) {
        emit brightnessChanged(value);
        emit changed();
    });
    speedId_ = watchable(engine.speed()).observe([this](double value) {
        emit speedChanged(value);
        emit changed();
    });
    activityId_ = watchable(engine.agentActivity()).observe([this](AgentActivity activity) {
        emit agentActivityChanged(activity);
        emit changed();
    });
}

// The observers capture this, so without unobserving, a later engine change would call into a
// destroyed bridge.
EngineBridge::~EngineBridge() {
    watchable(engine_.isOn()).unobserve(isOnId_);
    watchable(engine_.effect()).unobserve(effectId_);
    watchable(engine_.brightness()).unobserve(brightnessId_);
    watchable(engine_.speed()).unobserve(speedId_);
    watchable(engine_.agentActivity()).unobserve(activityId_);
}

}  // namespace lumelo
