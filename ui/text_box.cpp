#include "ui/text_box.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

text_box::text_box(QWidget* parent)
    : QPlainTextEdit(parent)
{
    note_ = new QLabel(this);
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setStyleSheet(QStringLiteral("QLabel { background-color: #2b2b2b; color: #dce4ee; padding: 2px 6px; }"));
    note_->hide();
}

void text_box::show_text(const QString& text)
{
    setVerticalScrollBarPolicy(surely_overflows(text) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setPlainText(text);
}

bool text_box::surely_overflows(const QString& text) const
{
    // More lines than the box holds, or more characters than its lines hold even if every one
    // were as narrow as the narrowest of these. The box's inside, not its viewport, which a box
    // not yet shown has not placed.
    const QFontMetrics metrics = fontMetrics();
    const QRect inside = contentsRect();
    const int lines = inside.height() / std::max(1, metrics.lineSpacing()) + 1;
    int narrowest = metrics.horizontalAdvance(u' ');
    for (const QChar c : {u'.', u'i', u'l', u'\''})
        narrowest = std::min(narrowest, metrics.horizontalAdvance(c));
    const qsizetype per_line = inside.width() / std::max(1, narrowest) + 1;
    return text.size() > lines * per_line || text.count(u'\n') >= lines;
}

void text_box::set_note(const QString& note)
{
    note_->setObjectName(QStringLiteral("label_not_shown_") + objectName());
    note_->setText(note);
    note_->setAccessibleName(note);
    note_->setToolTip(note);
    note_->setVisible(!note.isEmpty());
    place_note();
}

void text_box::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    place_note();
}

void text_box::place_note()
{
    if (note_->isHidden()) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    // The line has a place of its own below the text, as wide as the text and as high as its
    // words wrapped to that width, so the last shown line is never under it.
    const QRect inside = contentsRect();
    const bool bar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn || verticalScrollBar()->isVisible();
    const int width = inside.width() - (bar ? verticalScrollBar()->sizeHint().width() : 0);
    const int height = note_->heightForWidth(width);
    setViewportMargins(0, 0, 0, height);
    note_->setGeometry(inside.left(), inside.bottom() + 1 - height, width, height);
}
