#pragma once

#include <QWidget>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace lumelo {

// One section of a grouped form: a title, its rows on a rounded background
// divided by hairlines, and an optional footer under it. The settings panes
// are columns of these.
class FormSection : public QWidget {
    Q_OBJECT
  public:
    // An empty title shows no heading.
    explicit FormSection(const QString& title, QWidget* parent = nullptr);

    // A row of `label` on the left and `value` on the right; returns the row.
    QWidget* addRow(const QString& label, QWidget* value);
    // A row holding `content` across the whole width.
    QWidget* addRow(QWidget* content);
    // Small text under the row just added (an explanation, or an error in red).
    QLabel* addNote(const QString& text, const QColor& color);
    // The text under the group; set once.
    void setFooter(const QString& text);

    QLabel* title() const { return title_; }
    QLabel* footer() const { return footer_; }

  private:
    class Group;

    QLabel* title_ = nullptr;
    Group* group_;
    QVBoxLayout* rows_;
    QLabel* footer_ = nullptr;
};

}  // namespace lumelo
