#pragma once

#include <QDateTime>
#include <QStringList>

// How many backup copies stay: the newest ones whatever their age, and the newest of each day
// back to this many days before today (today counted as the first).
inline constexpr int newest_copies_kept = 10;
inline constexpr int days_with_a_copy_kept = 30;

// Of the files in the backups folder, the copies to delete at time now. Names that are not a
// backup's are never among them: the folder may hold what a person put there.
QStringList expired_backups(const QStringList& file_names, const QDateTime& now);
