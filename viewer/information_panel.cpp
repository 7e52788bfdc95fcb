/*
 * Turns a picture's values and note into text lines and shows each as its own label in a column,
 * drawn on a dark translucent panel. The two public show methods both go through show_lines, which
 * replaces all the labels and refits the panel. The labels are the only record of what is shown,
 * and lines() reads them back by object name.
 */
#include "viewer/information_panel.h"

#include "ui/accessibility.h"
#include "ui/appearance.h"

#include <QLabel>
#include <QVBoxLayout>

information_panel::information_panel(int font_px, int max_width, QWidget* parent) : QFrame(parent), max_width_(max_width)
{
    // The style sheet below selects the panel by this name, so the two must change together.
    setObjectName(QStringLiteral("frame_picture_information"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground);
    // Dark enough to read over a bright sky, light enough to see the picture through it.
    setStyleSheet(QStringLiteral("#frame_picture_information { background-color: rgba(20, 20, 20, 200); border-radius: 5px; }"
                                 "QLabel { color: #ddd; background: transparent; }"));
    setFont(helvetica(font_px));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(font_px, font_px / 2, font_px, font_px / 2);
    column->setSpacing(font_px / 4);
    name_for_readers(this, QStringLiteral("Picture information"));
    hide();
}

void information_panel::show_information(const picture_information& information)
{
    QStringList lines;
    // Values keep the order they come in, and a note, when there is one, takes the last line
    // without a name before it.
    for (const named_value& value : information.values)
        lines << value.name + QStringLiteral(": ") + value.value;
    if (!information.note.isEmpty())
        lines << information.note;
    show_lines(lines);
}

void information_panel::show_reading()
{
    show_lines({QStringLiteral("Reading the picture's information…")});
}

QStringList information_panel::lines() const
{
    QStringList shown;
    // Reads the accessible names, which show_lines sets to the same text as the labels.
    for (const QLabel* line : findChildren<QLabel*>(QStringLiteral("label_information_line"), Qt::FindDirectChildrenOnly))
        shown << line->accessibleName();
    return shown;
}

void information_panel::show_lines(const QStringList& lines)
{
    // Deleted at once, not with deleteLater, so that neither the layout nor lines() still counts
    // the old labels when the new ones come.
    for (QLabel* old : findChildren<QLabel*>(QStringLiteral("label_information_line"), Qt::FindDirectChildrenOnly))
        delete old;
    for (const QString& text : lines) {
        auto* line = new QLabel(text, this);
        line->setObjectName(QStringLiteral("label_information_line"));
        // Text taken from a picture may contain markup characters; as plain text they appear as
        // written.
        line->setTextFormat(Qt::PlainText);
        line->setAccessibleName(text);
        layout()->addWidget(line);
        // Shown now, not when the layout gets round to it, so that the panel's size counts it.
        line->show();
    }
    // The limit must stand before adjustSize, and the layout must be activated first so that the
    // size is worked out from the new labels.
    setMaximumWidth(max_width_);
    layout()->activate();
    adjustSize();
}
