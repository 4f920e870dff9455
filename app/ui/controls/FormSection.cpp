/*
 * Lays out an optional title, a Group widget that paints the rounded background and hairlines, and
 * the rows in a column inside the group, with an optional footer added last to the outer column.
 * Group::rows records only what addRow adds, not notes. That is how hairlines fall above rows but
 * never between a row and its note.
 */
#include "ui/controls/FormSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/controls/Paint.h"

namespace lumelo {

// The rounded background; a hairline between rows.
class FormSection::Group : public QWidget {
  public:
    using QWidget::QWidget;
    std::vector<QWidget*> rows;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(paint::continuousRect(QRectF(rect()), 8), paint::ink(0.05));
        // Above every row but the first, so that a note stays with its row.
        for (size_t i = 1; i < rows.size(); ++i) {
            if (!rows[i]->isVisible()) {
                continue;
            }
            // The line sits in the middle of the 8 px gap above the row; a row whose top is at 50
            // gives y = 50 - 4 - 1 = 45. Its 12 px inset on each side matches the rows' margins.
            const int y = rows[i]->geometry().top() - kRowGap / 2 - 1;
            p.fillRect(QRect(12, y, width() - 24, 1), paint::ink(0.08));
        }
    }

  public:
    static constexpr int kRowGap = 8;
};

FormSection::FormSection(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!title.isEmpty()) {
        title_ = paint::label(title, paint::font(13, QFont::DemiBold), paint::primary(), this);
        column->addWidget(title_);
    }
    group_ = new Group(this);
    rows_ = new QVBoxLayout(group_);
    rows_->setContentsMargins(12, 8, 12, 8);
    rows_->setSpacing(Group::kRowGap);
    column->addWidget(group_);
}

QWidget* FormSection::addRow(const QString& label, QWidget* value) {
    auto* row = new QWidget(group_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(12);
    line->addWidget(paint::label(label, paint::font(13), paint::primary(), row));
    line->addStretch(1);
    // Reparenting the value into the row makes the row own it.
    value->setParent(row);
    line->addWidget(value, 0, Qt::AlignVCenter);
    return addRow(row);
}

QWidget* FormSection::addRow(QWidget* content) {
    content->setParent(group_);
    rows_->addWidget(content);
    group_->rows.push_back(content);
    return content;
}

QLabel* FormSection::addNote(const QString& text, const QColor& color) {
    QLabel* note = paint::label(text, paint::font(11), color, group_);
    note->setWordWrap(true);
    // Selectable text lets an error message be copied.
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Part of the row above: no hairline between them.
    rows_->addWidget(note);
    return note;
}

void FormSection::setFooter(const QString& text) {
    // The first call creates the label and adds it under the group. Later calls only change its
    // text, so the footer is never added twice.
    if (!footer_) {
        footer_ = paint::label(text, paint::font(11), paint::secondary(), this);
        footer_->setWordWrap(true);
        layout()->addWidget(footer_);
    }
    footer_->setText(text);
}

}  // namespace lumelo
