/*
 * Sets up a finished window in one pass over its child widgets, so widgets added afterwards are
 * not covered.
 */
#include "ui/accessibility.h"

#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTextEdit>

void name_for_readers(QWidget* widget, const QString& name, const QString& description)
{
    widget->setAccessibleName(name);
    // The default argument is a null string and leaves an existing description alone, while an
    // empty but non-null one would clear it.
    if (!description.isNull())
        widget->setAccessibleDescription(description);
}

void keyboard_friendly(QWidget* window)
{
    // A minimised window is otherwise announced by its (empty) icon text.
    window->setAccessibleName(window->windowTitle());
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->setAutoDefault(true);
    for (QTextEdit* box : window->findChildren<QTextEdit*>())
        box->setTabChangesFocus(true);
    for (QPlainTextEdit* box : window->findChildren<QPlainTextEdit*>())
        box->setTabChangesFocus(true);
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
        // Names given to scroll areas must be in place by now; an area without one gets "Scroll
        // the text".
        const QString what = area->accessibleName().isEmpty() ? QStringLiteral("the text") : area->accessibleName();
        name_for_readers(area->verticalScrollBar(), QStringLiteral("Scroll %1").arg(what));
        name_for_readers(area->horizontalScrollBar(), QStringLiteral("Scroll %1 sideways").arg(what));
    }
}
