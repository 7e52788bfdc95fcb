// A stand-in for a library someone left in an archive folder under the name of the program's
// Exiv2 module: if it is ever loaded, its constructor leaves a mark in the working folder.
#include <cstdio>

namespace {

[[gnu::constructor]] void leave_mark()
{
    if (std::FILE* mark = std::fopen("planted-module-ran", "w"))
        std::fclose(mark);
}

}  // namespace
