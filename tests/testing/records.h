#pragma once

#include "store/archive_record.h"

#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>

// The stored record with this id, or an empty record when there is none.
archive_record stored(std::int64_t id);

// Stores a record whose pictures are files in images (each written unless it is there);
// returns its id.
std::int64_t store_record(const QString& title, const QStringList& names, const QString& date = QStringLiteral("01.05.2024"));

// The files (hidden ones too) directly in the images folder, by name.
QStringList images_folder_files();

// The six texts of a list row read back, or nothing if the text is no row.
std::optional<std::array<QString, 6>> row_values(const QString& row);

// How many changes the history file holds, undone ones too; 0 without the file.
std::size_t history_entry_count();
