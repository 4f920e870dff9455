#pragma once

#include <QObject>

#include "LightChooser.h"
#include "lumelo/light/GlowEngine.h"

namespace lumelo {

// The engine's observable state as Qt signals, for the views. The engine must
// outlive the bridge.
class EngineBridge : public QObject {
    Q_OBJECT
  public:
    explicit EngineBridge(GlowEngine& engine, QObject* parent = nullptr);
    ~EngineBridge() override;

    GlowEngine& engine() const { return engine_; }

    // Also follows the chooser of the engine's light (which must outlive the
    // bridge): its switches and problems.
    void watchLight(const LightChooser& light);
    // Null until watchLight().
    const LightChooser* light() const { return light_; }

  signals:
    // Any of on/off, effect, brightness, speed or agent activity changed.
    void changed();
    void isOnChanged(bool isOn);
    void effectChanged(lumelo::GlowEffect effect);
    void brightnessChanged(double brightness);
    void speedChanged(double speed);
    void agentActivityChanged(lumelo::AgentActivity activity);
    // The light in use or its problem changed (see watchLight).
    void lightChanged();

  private:
    GlowEngine& engine_;
    int isOnId_, effectId_, brightnessId_, speedId_, activityId_;
    const LightChooser* light_ = nullptr;
    int lightId_ = 0;
};

}  // namespace lumelo
