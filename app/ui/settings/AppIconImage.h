#pragma once

#include <QIcon>
#include <QWidget>

namespace lumelo {

// Lumelo's icon, drawn from the SVG in the resources at any size.
QIcon appIcon();

// The running application's icon (QApplication::windowIcon) at `side`
// pixels square, with a soft shadow below it.
class AppIconImage : public QWidget {
    Q_OBJECT
  public:
    explicit AppIconImage(int side, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int side_;
};

}  // namespace lumelo
