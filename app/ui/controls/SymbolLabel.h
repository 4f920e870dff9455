#pragma once

#include <QWidget>

namespace lumelo {

// A symbol followed by a text, as a label: "☼ Brightness".
class SymbolLabel : public QWidget {
    Q_OBJECT
  public:
    SymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                QWidget* parent = nullptr);

    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    QString text_;
    QColor color_;
};

}  // namespace lumelo
