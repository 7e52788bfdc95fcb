#pragma once

#include "archive/record_export.h"
#include "store/archive_record.h"

#include <QPageSize>
#include <QString>

#include <atomic>
#include <functional>

class QPagedPaintDevice;

// A record as a book: a title page with the title, the date and the whole description (over as
// many pages as it needs), then the pictures in order, one or two to a page (two when both are
// wider than tall), each fitted at 300 dots an inch and named by its position. The same pages
// go to a PDF file and to a printer.

inline constexpr int book_dots_per_inch = 300;

// A4, or Letter where the locale measures in inches.
QPageSize::PageSizeId book_page_size();

// Which pictures share a page: for each page the indexes of its one or two pictures, given
// whether each picture is wider than tall.
std::vector<std::vector<int>> book_page_plan(const std::vector<bool>& landscape);

// Paints the book onto the device (a PDF writer or a printer, its page size and resolution
// set), starting on its current page. Pictures that cannot be read are left out and named in
// the outcome. Stops, painting no more, when `stop` turns true.
export_outcome paint_book(QPagedPaintDevice& device, const archive_record& record, const export_progress& progress,
                          const std::atomic<bool>& stop);

// One picture alone on a page, fitted to it at the device's resolution.
export_outcome paint_picture_page(QPagedPaintDevice& device, const QString& path, const std::atomic<bool>& stop);

// The book as a PDF file at path, with its fonts, written whole under a temporary name and
// renamed into place when done, so that a cancel or a failure leaves no half-written file.
// Throws std::runtime_error, with the reason, when it cannot be written.
export_outcome write_photo_book(const archive_record& record, const QString& path, const export_progress& progress,
                                const std::atomic<bool>& stop);
