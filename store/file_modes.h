#pragma once

#include <QString>

#include <sys/types.h>

// The one mode policy. The archive's own files (database, history, copies, thumbnails, the
// lists of held pictures) are private to the user whatever the umask: their folders 0700, the
// files 0600. A picture the program saves for the user gets what any program's new file gets.
inline constexpr mode_t private_folder_mode = 0700;
inline constexpr mode_t private_file_mode = 0600;

// 0666 less the process's umask. The umask is read from /proc without changing it: setting it
// to learn it, on an import's thread, would give a file that another thread creates meanwhile
// the wrong mode.
mode_t new_file_mode();

// Where /proc cannot be read, the umask is learnt once here, at start-up before any other
// thread runs, by setting it and setting it back; later calls use what was read.
void remember_umask();

// Makes the database at path private (no bits for group or others) when others may read or
// write it (a file made by an earlier version, or by SQLite under the umask), with one line on
// the error output; a file others cannot touch, or a missing one, is left as it is. Never
// follows a link.
void make_private_if_shared(const QString& path);
