#pragma once

#include "store/archive_record.h"

#include <QString>

#include <optional>

class QAction;
class QMenu;
class QWidget;
class dialogs;
class export_task;

// The ways a record, or the whole archive, leaves it, as the editor's and the viewer's menus
// offer them. Each asks through the dialogs seam first and runs off the GUI thread.

inline const QString export_record_title = QStringLiteral("Export record");
inline const QString export_archive_title = QStringLiteral("Export the archive");
inline const QString photo_book_title = QStringLiteral("Photo book (PDF)");
inline const QString print_record_title = QStringLiteral("Print record");
inline const QString print_picture_title = QStringLiteral("Print picture");

// "Export record…": where to and how, then the record as a folder. Nothing when cancelled.
export_task* export_record_asked(QWidget* parent, dialogs& ask, const archive_record& record);
// "Export the archive…": every record as its own folder, newest first in the top page.
export_task* export_archive_asked(QWidget* parent, dialogs& ask);

// "Photo book (PDF)…": where to save it, then the book.
export_task* photo_book_asked(QWidget* parent, dialogs& ask, const archive_record& record);
// "Print record…": the print dialog, then the book's pages on the printer.
export_task* print_record_asked(QWidget* parent, dialogs& ask, const archive_record& record);
// "Print picture…": the picture at path alone on a page.
export_task* print_picture_asked(QWidget* parent, dialogs& ask, const QString& path);

// The folder an export dialog starts in: the user's Pictures folder, or home.
QString export_start_folder();

// The entries a menu offers for them, each named for a screen reader.
struct ways_out_menu {
    QAction* export_record = nullptr;
    QAction* photo_book = nullptr;
    QAction* print_record = nullptr;
    QAction* export_archive = nullptr;
};
// Adds the entries; those that need a record are disabled while none is chosen.
ways_out_menu add_ways_out(QMenu& menu, bool record_chosen);
// Runs what the entry chosen from the menu asks for.
void take_out(const ways_out_menu& entries, const QAction* chosen, QWidget* parent, dialogs& ask,
              const std::optional<archive_record>& record);
