#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "lumelo/light/GlowCommand.h"
#include "lumelo/light/GlowEffect.h"
#include "lumelo/light/GlowState.h"

namespace lumelo {

class BrightnessBar;
class EffectCell;
class PowerButton;

// The desktop widget's two sizes.
enum class WidgetFamily { small, medium };

// The desktop widget: the glowing mark, the power button, the effect's title
// and the brightness, the brightness bar and, in the medium size, a tile for
// every effect in two rows, on the widget's dark rounded background. Shows one
// GlowState; its buttons hand their commands to `onCommand`. Clicks outside
// the buttons are left to the parent (the desktop window opens Lumelo).
class GlowWidgetView : public QWidget {
    Q_OBJECT
  public:
    explicit GlowWidgetView(WidgetFamily family, const GlowState& state = {},
                            QWidget* parent = nullptr);

    // The size of each family, in device-independent pixels.
    static QSize sizeOf(WidgetFamily family);
    // Corner radius of the widget's background.
    static constexpr double cornerRadius = 22;

    WidgetFamily family() const { return family_; }
    const GlowState& state() const { return state_; }
    // Repaints only when the state differs from the one shown.
    void setState(const GlowState& state);

    std::function<void(const GlowCommand&)> onCommand;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void send(const GlowCommand& command);
    void layOut();
    void sync();
    void paintMark(QPainter& p) const;

    WidgetFamily family_;
    GlowState state_;
    PowerButton* power_;
    BrightnessBar* bar_;
    std::array<EffectCell*, glow_effect::allCases.size()> cells_{};
    QRectF markFrame_;
    QRectF titleRect_;
    QRectF subtitleRect_;
};

// The widget's background: a top-to-bottom gradient from (0.09, 0.09, 0.12)
// to (0.02, 0.02, 0.03), fully opaque, filling `path`.
void paintGlowWidgetBackground(QPainter& p, const QPainterPath& path);

}  // namespace lumelo
