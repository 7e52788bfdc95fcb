/*
 * Connects the viewer's shortcuts and context menu to the ways a record or its picture leaves the
 * program: export, copy, print and dragging. Export works on the record held in shown_, while copy
 * and print work on what the picture label holds. The menu is built anew at each request, so its
 * entries are enabled according to the state at that moment.
 */
#include "viewer/viewer_window.h"

#include "ui/accessibility.h"
#include "ui/handler_guard.h"
#include "ui/picture_out.h"
#include "ui/ways_out.h"

#include <QMenu>
#include <QShortcut>

void viewer_window::build_ways_out()
{
    auto* export_keys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    connect(export_keys, &QShortcut::activated, this, [this] {
        guarded("export_record", [this] {
            if (shown_)
                export_record_asked(this, *context_.ask, *shown_);
        });
    });
    auto* copy_keys = new QShortcut(QKeySequence::Copy, this);
    connect(copy_keys, &QShortcut::activated, this,
            [this] { guarded("copy_picture", [this] { copy_shown_picture(*image_label_select); }); });
    new picture_drag_out(image_label_select);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { guarded("menu_ways_out", [&] { show_ways_out_menu(at); }); });
}

void viewer_window::show_ways_out_menu(QPoint at)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu_ways_out"));
    name_for_readers(&menu, QStringLiteral("Record"));
    const ways_out_menu entries = add_ways_out(menu, shown_.has_value());
    entries.export_record->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    menu.addSeparator();
    // A placeholder is no picture to copy or print, and before the first choice there is no path;
    // both entries are then disabled.
    const bool picture_shown = !image_label_select->shows_placeholder() && !image_label_select->shown_path().isEmpty();
    QAction* copy = menu.addAction(QStringLiteral("Copy picture"));
    copy->setObjectName(QStringLiteral("action_copy_picture"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(picture_shown);
    QAction* print = menu.addAction(QStringLiteral("Print picture…"));
    print->setObjectName(QStringLiteral("action_print_picture"));
    print->setEnabled(picture_shown);
    const QAction* chosen = menu.exec(mapToGlobal(at));
    // exec returns null when the menu is closed without a choice, and then no branch runs. Entries
    // other than copy and print go to take_out.
    if (chosen == copy)
        copy_shown_picture(*image_label_select);
    else if (chosen == print)
        print_picture_asked(this, *context_.ask, image_label_select->shown_path());
    else if (chosen)
        take_out(entries, chosen, this, *context_.ask, shown_);
}
