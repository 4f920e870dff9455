#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace lumelo {

// A soft blue glow filling the widget, as strong as the live level; redrawn
// at most 30 times a second while shown. It lets every click through.
class AmbientGlow : public QWidget {
    Q_OBJECT
  public:
    explicit AmbientGlow(std::function<double()> level, QWidget* parent = nullptr);

    double level() const { return level_; }
    void tick();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    std::function<double()> levelSource_;
    double level_ = 0;
    double paintedLevel_ = 0;
    int paintedStep_ = 0;
    QTimer timer_;
    QImage gradient_;  // at L = 1; a frame draws it at opacity L
};

}  // namespace lumelo
