#pragma once

#include <QWidget>

namespace lumelo {

// A small capsule saying whether the light is the machine's own ("Connected",
// green dot) or simulated ("Simulated", orange dot).
class HardwareBadge : public QWidget {
    Q_OBJECT
  public:
    explicit HardwareBadge(bool isHardware, QWidget* parent = nullptr);

    bool isHardware() const { return isHardware_; }
    void setHardware(bool isHardware);
    QString text() const;
    QColor dotColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool isHardware_;
};

}  // namespace lumelo
