#pragma once

#include "archive/export_pictures.h"
#include "store/archive_record.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// A record taken out of the archive as a folder anyone can open: its pictures in order
// ("01 name.jpg", ...), index.html (the album, with a page for each picture) and record.txt.
// The archive itself is only read.

struct export_outcome {
    QString folder;        // the folder made; empty when cancelled
    QStringList left_out;  // "name: why" for each picture that could not be exported
    bool cancelled = false;
    int pictures = 0;      // how many were exported
};

// Told after each picture: how many of how many are done.
using export_progress = std::function<void(int done, int total)>;

// Exports the record into a new folder in `into`, named from its title (a new name when that
// one is taken). Two workers prepare the pictures side by side; they are written in order. Stops
// when `stop` turns true, leaving nothing. Throws std::runtime_error, with the reason, when the
// folder cannot be written (nothing is left then either).
export_outcome export_record(const archive_record& record, const export_options& options, const QString& into,
                             const export_progress& progress, const std::atomic<bool>& stop);

// The heading and folder name of an exported archive.
inline const QString exported_archive_name = QStringLiteral("Kestrova archive");

// Exports every record, each as its own folder as export_record makes it, into one new folder
// in `into`, with a top index.html that lists them in the order given (newest first) with their
// first picture.
export_outcome export_archive(const std::vector<archive_record>& records, const export_options& options,
                              const QString& into, const export_progress& progress, const std::atomic<bool>& stop);
