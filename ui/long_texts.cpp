/*
 * Splits a text into a beginning that a widget can lay out in good time and a rest that goes back
 * to the caller. Both forms of show_bounded split, fill the widget and show how much was left out:
 * an entry through an entry_note laid over its right end, a text box through its own note. Lengths
 * are counted in QChars, so a character stored as a surrogate pair counts as two.
 */
#include "ui/long_texts.h"

#include "ui/text_box.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

bool ends_paragraph(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

// The line that says how much of an entry's text it does not show: at the entry's right end,
// where the entry leaves room for it, and kept there when the entry changes size.
class entry_note : public QLabel {
public:
    // As a child of the entry the note is deleted with it, and note_of can find it there.
    explicit entry_note(QLineEdit* entry)
        : QLabel(entry), entry_(entry)
    {
        setObjectName(QStringLiteral("label_not_shown_") + entry->objectName());
        setTextFormat(Qt::PlainText);
        setStyleSheet(QStringLiteral("QLabel { background-color: #2b2b2b; color: #dce4ee; padding: 0 4px; }"));
        entry->installEventFilter(this);
    }

    void set(const text_parts& parts)
    {
        const QString note = not_shown_note(parts);
        setText(parts.rest.isEmpty() ? QString() : QStringLiteral("+%L1 not shown").arg(parts.rest.size()));
        setAccessibleName(note);
        setToolTip(note);
        setVisible(!note.isEmpty());
        // Comes after setVisible, because place reads isHidden to decide whether the note needs
        // room.
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == entry_ && event->type() == QEvent::Resize)
            place();
        return QLabel::eventFilter(watched, event);
    }

private:
    // The text margin keeps the entry's text from running under the note: a note 90 wide in an
    // entry 400 wide takes a margin of 90 and starts at 400 - 90 - 2 = 308. isHidden serves where
    // isVisible would not, since before the window is shown the note is not yet visible but needs
    // its room.
    void place()
    {
        const int width = isHidden() ? 0 : sizeHint().width();
        entry_->setTextMargins(0, 0, width, 0);
        if (width > 0)
            setGeometry(entry_->width() - width - 2, 2, width, entry_->height() - 4);
    }

    QLineEdit* entry_;
};

// Reuses the entry's note, so that repeated calls do not stack one label on another.
entry_note* note_of(QLineEdit* entry)
{
    for (QObject* child : entry->children())
        if (auto* note = dynamic_cast<entry_note*>(child))
            return note;
    return new entry_note(entry);
}

}  // namespace

text_parts split_for_showing(const QString& text, qsizetype limit, qsizetype longest_paragraph,
                             qsizetype most_paragraphs)
{
    qsizetype cut = std::min(limit, text.size());
    if (longest_paragraph >= 0 || most_paragraphs >= 0) {
        qsizetype paragraph = 0;
        qsizetype paragraphs = 1;
        // With longest_paragraph 3, "ab\r\ncdefg" is cut at the f, the fourth character of its
        // second paragraph, giving "ab\r\ncde" and "fg".
        for (qsizetype i = 0; i < cut; ++i) {
            // CR LF ends one paragraph, as the text box reads it: at its LF.
            const bool cr_lf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
            if (cr_lf)
                continue;
            const bool ends = ends_paragraph(text[i]);
            paragraph = ends ? 0 : paragraph + 1;
            paragraphs += ends ? 1 : 0;
            if ((longest_paragraph >= 0 && paragraph > longest_paragraph) ||
                (most_paragraphs >= 0 && paragraphs > most_paragraphs)) {
                // When the LF of a CR LF begins one paragraph too many, the cut goes before the CR
                // to keep the pair together: with most_paragraphs 1, "a\r\nb" gives "a" and
                // "\r\nb".
                cut = i > 0 && text[i] == u'\n' && text[i - 1] == u'\r' ? i - 1 : i;
                break;
            }
        }
    }
    if (cut == text.size())
        return {text, QString()};
    // The pair's second half lies in the rest already, so its first half joins it there.
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return {text.left(cut), text.mid(cut)};
}

bool has_unbroken_run(const QString& text, qsizetype longest)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longest)
            return true;
    }
    return false;
}

QString not_shown_note(const text_parts& parts)
{
    if (parts.rest.isEmpty())
        return QString();
    return QStringLiteral("%L1 of %L2 characters not shown; they are kept as they are.")
        .arg(parts.rest.size())
        .arg(parts.shown.size() + parts.rest.size());
}

QString show_bounded(QLineEdit* entry, const QString& text)
{
    text_parts parts = split_for_showing(text, entry_shown_length);
    entry->setText(parts.shown);
    // The beginning of a long title, not the end where setText leaves the view.
    entry->setCursorPosition(0);
    // Done even when nothing is left out, to hide the note and free the margin of a longer text
    // shown before.
    note_of(entry)->set(parts);
    return std::move(parts.rest);
}

QString show_bounded(text_box* box, const QString& text)
{
    text_parts parts = split_for_showing(text, box_shown_length, box_longest_paragraph, box_most_paragraphs);
    // Set before the text, so the new text is not laid out in the mode chosen for the old one.
    box->setWordWrapMode(has_unbroken_run(parts.shown) ? QTextOption::WrapAnywhere
                                                       : QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->show_text(parts.shown);
    box->set_note(not_shown_note(parts));
    return std::move(parts.rest);
}
