#pragma once

#include <QStringList>
#include <QWidget>

namespace lumelo {

// A row of equal segments, exactly one selected: a segmented picker. Arrow
// keys move the selection; a click selects the segment under the pointer.
class SegmentedPicker : public QWidget {
    Q_OBJECT
  public:
    SegmentedPicker(const QStringList& titles, const QString& accessibleLabel,
                    QWidget* parent = nullptr);

    int selected() const { return selected_; }
    void setSelected(int index);
    QStringList titles() const { return titles_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  signals:
    void selectedChanged(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool focusRing_ = false;  // focus came from the keyboard
    QRectF segment(int index) const;

    QStringList titles_;
    int selected_ = 0;
};

}  // namespace lumelo
