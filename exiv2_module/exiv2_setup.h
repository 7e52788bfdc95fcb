#pragma once

#include <QStringList>

// Sets Exiv2 up once for the whole program (its XMP parser must be ready before threads use
// it) and forgets what it reported on this thread so far. Exiv2 writes its messages to the
// error output by itself; here its errors are kept instead, per thread, for the program to say
// in one line of its own what went wrong. Warnings (common in cameras' own maker notes) are
// not kept.
void prepare_exiv2();

// The errors Exiv2 reported on this thread since prepare_exiv2.
const QStringList& exiv2_errors();
