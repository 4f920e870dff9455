#pragma once

#include <QObject>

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

  signals:
    // Any of on/off, effect, brightness, speed or agent activity changed.
    void changed();
    void isOnChanged(bool isOn);
    void effectChanged(lumelo::GlowEffect effect);
    void brightnessChanged(double brightness);
    void speedChanged(double speed);
    void agentActivityChanged(lumelo::AgentActivity activity);

  private:
    GlowEngine& engine_;
    int isOnId_, effectId_, brightnessId_, speedId_, activityId_;
};

}  // namespace lumelo
