#include "viewer/viewer_window.h"

#include "ui/accessibility.h"
#include "ui/handler_guard.h"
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
    const QAction* chosen = menu.exec(mapToGlobal(at));
    if (chosen)
        take_out(entries, chosen, this, *context_.ask, shown_);
}
