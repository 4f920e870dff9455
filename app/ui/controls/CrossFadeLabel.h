#pragma once

#include <QFont>
#include <QVariantAnimation>
#include <QWidget>

namespace lumelo {

// One line of text that cross-fades from the old text to the new one when it
// changes.
class CrossFadeLabel : public QWidget {
    Q_OBJECT
  public:
    CrossFadeLabel(const QFont& font, const QColor& color, QWidget* parent = nullptr);

    // Left, centred (the default) or right.
    void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
    void setDuration(int ms) { fade_.setDuration(ms); }

    QString text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignHCenter;
    QString text_;
    QString previous_;
    double progress_ = 1;
    QVariantAnimation fade_;
};

}  // namespace lumelo
