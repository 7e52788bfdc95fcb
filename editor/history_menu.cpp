/*
 * Builds the undo and redo menu afresh from the store each time it is asked for, runs it, and
 * turns the chosen action into a direction. Only the direction goes back to the caller, not the
 * change that the label named.
 */
#include "editor/history_menu.h"

#include "editor/history_texts.h"
#include "ui/accessibility.h"

#include <QMenu>

std::optional<store::direction> ask_history_way(QWidget* parent, QPoint global_at)
{
    QMenu menu(parent);
    menu.setObjectName(QStringLiteral("menu_history_admin"));
    name_for_readers(&menu, QStringLiteral("Undo and redo"));
    const auto add = [&](store::direction way, const std::optional<store::change>& entry, const QKeySequence& keys) {
        QAction* action = menu.addAction(entry ? replay_label(*entry, way) : nothing_label(way));
        action->setShortcut(keys);
        action->setEnabled(entry.has_value());
        return action;
    };
    const QAction* undo = add(store::direction::undo, store::next_undo(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    const QAction* redo = add(store::direction::redo, store::next_redo(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // exec returns null when the menu is dismissed; both actions are non-null, so a dismissal
    // matches neither and ends in nullopt.
    const QAction* chosen = menu.exec(global_at);
    if (chosen == undo)
        return store::direction::undo;
    if (chosen == redo)
        return store::direction::redo;
    return std::nullopt;
}
