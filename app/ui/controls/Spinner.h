#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace lumelo {

// A small indeterminate progress indicator: a ring of spokes that turns while
// the widget is shown.
class Spinner : public QWidget {
    Q_OBJECT
  public:
    Spinner(int size, const QColor& color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    int size_;
    QColor color_;
    int step_ = 0;
    QTimer timer_;
};

}  // namespace lumelo
