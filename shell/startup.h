#pragma once

#include "shell/startup_error.h"

#include <memory>

class QApplication;
class dialogs;
class main_window;

// Steps 1 to 9 of start-up in the working directory: the data folder, the table, the dark
// appearance, the main window, its size and place, the images folder, the wallpaper and the
// buttons. A database that SQLite cannot open for its damage is not opened: when a sound backup
// copy exists, ask is asked whether it may take the damaged file's place; the main window
// checks the rest of the file once it is painted (database_check). Throws startup_error; what
// the earlier steps created stays.
std::unique_ptr<main_window> start_kestrova(QApplication& app, dialogs& ask);

// The whole program: start-up, then the event loop until the main window is gone, then a
// backup copy of the database if the session changed it. Returns the exit status.
int run_kestrova(int argc, char** argv);
