#pragma once

#include "pictures/exiv2_bridge.h"

#include <QString>

// The program's way to Exiv2: the module libkestrova_exiv2.so, loaded only from the folder of
// the program itself as /proc/self/exe resolves it (where the install puts it and the build
// makes it; the build copies it beside the tests' and the benchmark's programs too). Never from
// the working folder, the archive or a folder above: a library found there could be anyone's.
// It is loaded on the first call, from whichever thread makes it, once for the life of the
// program; nothing on the way to the main window calls it.
//
// Null when the module cannot be loaded: then exiv2_module_problem() names the file and says
// why, and that was written once to the error output.
const exiv2_bridge* loaded_exiv2();
QString exiv2_module_problem();
