#pragma once

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "lumelo/agents/AgentActivity.h"
#include "lumelo/light/GlowEffect.h"
#include "ui/controls/OpenSettingsButton.h"

class QLabel;

namespace lumelo {

class AgentsPanel;
class AgentsFeed;
class AmbientGlow;
class EffectPicker;
class EngineBridge;
class FinishSetting;
class FinishSwatch;
class HardwareBadge;
class LabeledSlider;
class LidStage;
class MusicPanel;
class PowerToggle;
class TextLine;

// The line under the level: "Logo off", "Glowing steadily", "Breathe is playing", ...
QString statusLine(bool isOn, GlowEffect effect, AgentActivity activity);

// The level in percent and the status line, read 15 times a second while shown.
class LevelReadout : public QWidget {
    Q_OBJECT
  public:
    LevelReadout(EngineBridge& engine, QWidget* parent = nullptr);

    QString levelText() const;
    QString statusText() const;
    void tick();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    EngineBridge& engine_;
    TextLine* level_;
    TextLine* status_;
    QTimer timer_;
};

// The main window's content: the live lid with its readout and finish
// swatches on the left, the control panel on the right. 800 × 600 when there
// is room; smaller, the lid shrinks and the panel scrolls.
class MainView : public QWidget {
    Q_OBJECT
  public:
    // `openSettings` may be empty while there is no settings window.
    MainView(EngineBridge& engine, FinishSetting& finish, AgentsFeed& agents,
             OpenSettings openSettings, QWidget* parent = nullptr);

    MusicPanel* musicPanel() const { return music_; }
    AgentsPanel* agentsPanel() const { return agentsPanel_; }
    LabeledSlider* speedSlider() const { return speed_; }
    LabeledSlider* brightnessSlider() const { return brightness_; }
    EffectPicker* picker() const { return picker_; }
    LevelReadout* readout() const { return readout_; }
    HardwareBadge* badge() const { return badge_; }
    PowerToggle* power() const { return power_; }
    QLabel* notice() const { return notice_; }
    // Settings that are not being saved, in red above the notice; hidden
    // while there is no problem.
    void setSaveProblem(const QString& problem);
    QLabel* saveProblem() const { return saveProblem_; }
    LidStage* lidStage() const { return stage_; }
    const std::vector<FinishSwatch*>& swatches() const { return swatches_; }
    QSize sizeHint() const override;

  signals:
    // The music panel came into view (the model creates its listener on first use).
    void musicShown();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void sync();
    void layoutColumn();
    QRect panelRect() const;
    // The width of the lid column, left of the panel.
    int columnWidth() const;

    EngineBridge& engine_;
    AmbientGlow* ambient_;
    LidStage* stage_;
    LevelReadout* readout_;
    QWidget* swatchRow_;
    std::vector<FinishSwatch*> swatches_;
    QWidget* panel_;
    HardwareBadge* badge_;
    PowerToggle* power_;
    LabeledSlider* brightness_;
    EffectPicker* picker_;
    AgentsPanel* agentsPanel_;
    QLabel* saveProblem_ = nullptr;
    MusicPanel* music_;
    LabeledSlider* speed_;
    QLabel* notice_;
    QPixmap background_;
    QImage panelShadow_;
    QPointF panelShadowOrigin_;
    QRectF panelShadowFor_;
    bool musicShown_ = false;
};

}  // namespace lumelo
