/*
 * Subscribes to each of the engine's five observables in the constructor and re-emits each new
 * value as its own signal, followed by changed(). The ids are kept so the destructor can remove
 * every subscription, plus the light chooser's if watchLight was called. A chooser's status
 * changes emit lightChanged and then changed().
 */
#include "ui/adapters/EngineBridge.h"

namespace lumelo {

EngineBridge::EngineBridge(GlowEngine& engine, QObject* parent) : QObject(parent), engine_(engine) {
    isOnId_ = engine.isOn().observe([this](bool on) {
        emit isOnChanged(on);
        emit changed();
    });
    effectId_ = engine.effect().observe([this](GlowEffect effect) {
        emit effectChanged(effect);
        emit changed();
    });
    brightnessId_ = engine.brightness().observe([this](double value) {
        emit brightnessChanged(value);
        emit changed();
    });
    speedId_ = engine.speed().observe([this](double value) {
        emit speedChanged(value);
        emit changed();
    });
    activityId_ = engine.agentActivity().observe([this](AgentActivity activity) {
        emit agentActivityChanged(activity);
        emit changed();
    });
}

// The engine outlives the bridge, so any subscription left behind would call back into a destroyed
// bridge.
EngineBridge::~EngineBridge() {
    engine_.isOn().unobserve(isOnId_);
    engine_.effect().unobserve(effectId_);
    engine_.brightness().unobserve(brightnessId_);
    engine_.speed().unobserve(speedId_);
    engine_.agentActivity().unobserve(activityId_);
    if (light_) {
        light_->status().unobserve(lightId_);
    }
}

void EngineBridge::watchLight(const LightChooser& light) {
    // Drops the subscription on a previously watched chooser first, so repeated calls leave only
    // one light subscription.
    if (light_) {
        light_->status().unobserve(lightId_);
    }
    light_ = &light;
    lightId_ = light.status().observe([this](const LightChooser::Status&) {
        emit lightChanged();
        emit changed();
    });
}

}  // namespace lumelo
