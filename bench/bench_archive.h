#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh archive in a temporary folder, made the working directory while it lives: the data
// and images folders, the program's own pictures and an empty table.
struct archive_dir {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    archive_dir();
    ~archive_dir();
};

// Adds records of ordinary length, numbered 1 to records, each listing three of the pictures
// p0.jpg .. p<pictures - 1>.jpg, in one statement.
void add_records(int records, int pictures);
// Replaces the table's rows with such records.
void fill_archive(int records, int pictures);
