#pragma once

#include "pictures/exiv2_bridge.h"

#include <QString>

// The program's way to Exiv2: the module libkestrova_exiv2.so, looked for beside the program
// (where the install puts it and the build makes it) and then one folder up (where the build's
// tests and benchmark find it). It is loaded on the first call, from whichever thread makes it,
// once for the life of the program; nothing on the way to the main window calls it.
//
// Null when the module cannot be loaded: then exiv2_module_problem() names the file and says
// why, and that was written once to the error output.
const exiv2_bridge* loaded_exiv2();
QString exiv2_module_problem();

// Tests only: the module to load instead, before the first call of loaded_exiv2.
void use_exiv2_module(const QString& path);
