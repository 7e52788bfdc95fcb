/*
 * Builds the menu entries for exporting and printing, asks where and how through dialogs, and
 * starts the work. take_out matches the chosen action to one of the asking functions; each returns
 * null when its dialog is cancelled, and otherwise what export_task::start gives. The work is
 * handed over as a lambda that owns copies or shares of what it uses, because it may run after the
 * asking function has returned. The two print functions share printer_asked, which sets up the
 * printer before the task starts.
 */
#include "ui/ways_out.h"

#include "archive/export_names.h"
#include "archive/photo_book.h"
#include "store/archive_store.h"
#include "ui/dialogs.h"
#include "ui/export_task.h"

#include <QDir>
#include <QMenu>
#include <QPrinter>
#include <QStandardPaths>


QString export_start_folder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // writableLocation gives an empty string when the platform names no such folder.
    return pictures.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation) : pictures;
}

export_task* export_record_asked(QWidget* parent, dialogs& ask, const archive_record& record)
{
    const std::optional<export_choice> choice = ask.choose_export(parent, export_record_title, export_start_folder());
    if (!choice)
        return nullptr;
    // record is a reference to the caller's object, so the lambda takes a copy of its own that
    // lasts as long as the work.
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
    // The records are read only once the dialog is accepted, so a cancel costs no read. They are
    // moved into the lambda, which spares a second copy of the whole list.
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
    entries.photo_book = menu.addAction(QStringLiteral("Photo book (PDF)…"));
    entries.photo_book->setObjectName(QStringLiteral("action_photo_book"));
    entries.photo_book->setEnabled(record_chosen);
    entries.print_record = menu.addAction(QStringLiteral("Print record…"));
    entries.print_record->setObjectName(QStringLiteral("action_print_record"));
    entries.print_record->setEnabled(record_chosen);
    // This entry needs no chosen record, so it keeps the enabled state a new action starts with.
    entries.export_archive = menu.addAction(QStringLiteral("Export the archive…"));
    entries.export_archive->setObjectName(QStringLiteral("action_export_archive"));
    return entries;
}

void take_out(const ways_out_menu& entries, const QAction* chosen, QWidget* parent, dialogs& ask,
              const std::optional<archive_record>& record)
{
    // The test of record comes before each dereference of the optional. A null chosen equals none
    // of the entries add_ways_out fills in, so nothing runs then.
    if (chosen == entries.export_record && record)
        export_record_asked(parent, ask, *record);
    else if (chosen == entries.photo_book && record)
        photo_book_asked(parent, ask, *record);
    else if (chosen == entries.print_record && record)
        print_record_asked(parent, ask, *record);
    else if (chosen == entries.export_archive)
        export_archive_asked(parent, ask);
}

export_task* photo_book_asked(QWidget* parent, dialogs& ask, const archive_record& record)
{
    const QString suggested = QDir(export_start_folder()).filePath(safe_folder_name(record.title) + QStringLiteral(".pdf"));
    QString path = ask.save_file(parent, suggested, photo_book_title, QStringLiteral("PDF files (*.pdf)"));
    if (path.isEmpty())
        return nullptr;
    // A typed name such as trip becomes trip.pdf; trip.PDF stays as it is, since the test ignores
    // case.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    return export_task::start(parent, ask, photo_book_title,
                              [record, path](const export_progress& progress, const std::atomic<bool>& stop) {
                                  return write_photo_book(record, path, progress, stop);
                              });
}

namespace {

// Returns null when print_setup reports false. The printer is held by a shared pointer because a
// QPrinter cannot be copied and the work's lambda must keep it alive after the asking function
// returns. Page size and margins are set first, so the dialog receives a printer already set up.
std::shared_ptr<QPrinter> printer_asked(QWidget* parent, dialogs& ask, const QString& title)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(book_page_size()));
    printer->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    if (!ask.print_setup(parent, *printer, title))
        return nullptr;
    return printer;
}

}  // namespace

export_task* print_record_asked(QWidget* parent, dialogs& ask, const archive_record& record)
{
    std::shared_ptr<QPrinter> printer = printer_asked(parent, ask, print_record_title);
    if (!printer)
        return nullptr;
    // left(200) cuts a longer title to its first 200 UTF-16 units and keeps a shorter one whole.
    printer->setDocName(record.title.left(200));
    return export_task::start(parent, ask, print_record_title,
                              [record, printer](const export_progress& progress, const std::atomic<bool>& stop) {
                                  export_outcome outcome = paint_book(*printer, record, progress, stop);
                                  // Printed into a file, the box names it; on paper it says so.
                                  outcome.folder = printer->outputFileName();
                                  return outcome;
                              });
}

export_task* print_picture_asked(QWidget* parent, dialogs& ask, const QString& path)
{
    std::shared_ptr<QPrinter> printer = printer_asked(parent, ask, print_picture_title);
    if (!printer)
        return nullptr;
    // Only stop is passed on; the progress argument is left unnamed, as painting one picture does
    // not use it.
    return export_task::start(parent, ask, print_picture_title,
                              [path, printer](const export_progress&, const std::atomic<bool>& stop) {
                                  export_outcome outcome = paint_picture_page(*printer, path, stop);
                                  // Printed into a file, the box names it; on paper it says so.
                                  outcome.folder = printer->outputFileName();
                                  return outcome;
                              });
}
