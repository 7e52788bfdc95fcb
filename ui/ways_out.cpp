#include "ui/ways_out.h"

#include "store/archive_store.h"
#include "ui/dialogs.h"
#include "ui/export_task.h"

#include <QMenu>
#include <QStandardPaths>


QString export_start_folder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation) : pictures;
}

export_task* export_record_asked(QWidget* parent, dialogs& ask, const archive_record& record)
{
    const std::optional<export_choice> choice = ask.choose_export(parent, export_record_title, export_start_folder());
    if (!choice)
        return nullptr;
    return export_task::start(parent, ask, export_record_title,
                              [record, choice = *choice](const export_progress& progress, const std::atomic<bool>& stop) {
                                  return export_record(record, choice.options, choice.folder, progress, stop);
                              });
}

export_task* export_archive_asked(QWidget* parent, dialogs& ask)
{
    const std::optional<export_choice> choice = ask.choose_export(parent, export_archive_title, export_start_folder());
    if (!choice)
        return nullptr;
    // Newest first, as the store gives them.
    std::vector<archive_record> records = store::view();
    return export_task::start(parent, ask, export_archive_title,
                              [records = std::move(records), choice = *choice](const export_progress& progress,
                                                                               const std::atomic<bool>& stop) {
                                  return export_archive(records, choice.options, choice.folder, progress, stop);
                              });
}

ways_out_menu add_ways_out(QMenu& menu, bool record_chosen)
{
    ways_out_menu entries;
    entries.export_record = menu.addAction(QStringLiteral("Export record…"));
    entries.export_record->setObjectName(QStringLiteral("action_export_record"));
    entries.export_record->setEnabled(record_chosen);
    entries.export_archive = menu.addAction(QStringLiteral("Export the archive…"));
    entries.export_archive->setObjectName(QStringLiteral("action_export_archive"));
    return entries;
}

void take_out(const ways_out_menu& entries, const QAction* chosen, QWidget* parent, dialogs& ask,
              const std::optional<archive_record>& record)
{
    if (chosen == entries.export_record && record)
        export_record_asked(parent, ask, *record);
    else if (chosen == entries.export_archive)
        export_archive_asked(parent, ask);
}
