#pragma once

#include <QPixmap>
#include <QWidget>

namespace lumelo {

// One centred line of text that is drawn into an image when it changes and
// copied from there on every repaint: for labels under the live views, which
// repaint whenever the glow behind them does.
class TextLine : public QWidget {
    Q_OBJECT
  public:
    TextLine(const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
    QString text_;
    QPixmap image_;
};

}  // namespace lumelo
