#pragma once

#include <sys/types.h>

// The mode a file the program saves for the user gets: 0666 less the process's umask, as any
// program's new file. The umask is read from /proc without changing it: setting it to learn
// it, on an import's thread, would give a file that another thread creates meanwhile the
// wrong mode.
mode_t new_file_mode();

// Where /proc cannot be read, the umask is learnt once here, at start-up before any other
// thread runs, by setting it and setting it back; later calls use what was read.
void remember_umask();
