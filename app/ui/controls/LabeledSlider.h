#pragma once

#include <QWidget>
#include <functional>
#include <utility>

class QLabel;
class QSlider;

namespace lumelo {

class CrossFadeLabel;
class SymbolLabel;

// A titled slider: "☼ Brightness ........ 80%" above a white slider. The
// slider shows the caller's value; each move by the user calls `onChange`,
// and the caller sets the value it then holds.
class LabeledSlider : public QWidget {
    Q_OBJECT
  public:
    LabeledSlider(const QString& title, const QString& symbol, std::pair<double, double> range,
                  std::function<QString(double)> format, std::function<void(double)> onChange,
                  QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    QString valueText() const;
    QString title() const;

    QSlider* slider() const { return slider_; }

    // The slider's position as the user moves it: 1000 steps over the range.
    double valueAt(int position) const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    std::pair<double, double> range_;
    std::function<QString(double)> format_;
    std::function<void(double)> onChange_;
    double value_ = 0;
    SymbolLabel* title_;
    CrossFadeLabel* valueLabel_;
    QSlider* slider_;
};

}  // namespace lumelo
