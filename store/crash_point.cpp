#include "store/crash_point.h"

// Defined only by the tests' support code; the program leaves it undefined, and a weak
// reference to an undefined function is null.
[[gnu::weak]] void kestrova_crash_point(const char* name);

namespace store {

void crash_point(const char* name)
{
    if (kestrova_crash_point)
        kestrova_crash_point(name);
}

}  // namespace store
