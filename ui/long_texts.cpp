#include "ui/long_texts.h"

#include <QLineEdit>
#include <QTextEdit>

namespace {

QString shown_note(const text_parts& parts)
{
    if (parts.rest.isEmpty())
        return QString();
    return QStringLiteral("Shows the first %1 of %2 characters; the rest is kept as it is and saved after what is shown.")
        .arg(parts.shown.size())
        .arg(parts.shown.size() + parts.rest.size());
}

}  // namespace

text_parts split_for_showing(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return {text, QString()};
    qsizetype cut = limit;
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

QString show_bounded(QLineEdit* entry, const QString& text)
{
    text_parts parts = split_for_showing(text, entry_shown_length);
    entry->setText(parts.shown);
    // The beginning of a long title, not the end where setText leaves the view.
    entry->setCursorPosition(0);
    entry->setToolTip(shown_note(parts));
    return std::move(parts.rest);
}

QString show_bounded(QTextEdit* box, const QString& text)
{
    text_parts parts = split_for_showing(text, box_shown_length);
    box->setWordWrapMode(has_unbroken_run(parts.shown) ? QTextOption::WrapAnywhere
                                                       : QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setPlainText(parts.shown);
    box->setToolTip(shown_note(parts));
    return std::move(parts.rest);
}
