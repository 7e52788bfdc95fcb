#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A backup copy's name tells when it was taken: "kestrova-2026-12-17-213005.db", local time,
// and "kestrova-2026-12-17-213005-2.db" for a second copy taken in the same second.
struct backup_name {
    QDateTime taken;
    int sequence = 1;  // 1 for the first copy of its second

    // Newer first: later taken, or taken in the same second and later numbered.
    bool newer_than(const backup_name& other) const;
};

// The name of the sequence-th copy taken at that time.
QString name_of_backup(const QDateTime& taken, int sequence = 1);

// What a file's name says of the copy, or nothing when it is not a backup's name.
std::optional<backup_name> parse_backup_name(const QString& file_name);

// The date and time of a copy as a person reads it: "17.12.2026 21:30:05".
QString shown_time(const QDateTime& taken);
