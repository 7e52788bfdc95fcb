#include "exiv2_module/exiv2_setup.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace {

thread_local QStringList errors_here;

void keep_exiv2_error(int level, const char* message)
{
    if (level >= Exiv2::LogMsg::error)
        errors_here << QString::fromUtf8(message).trimmed();
}

// The XMP toolkit under Exiv2 keeps one registry of namespaces for the whole program and is
// not safe from two threads at once: without this lock, XMP in a namespace it did not know yet
// was lost at random when two imports met it together. Recursive, because a parse that meets
// a new namespace registers it while the parse holds the lock.
std::recursive_mutex xmp_toolkit;

void lock_xmp_toolkit(void* mutex, bool lock)
{
    auto* held = static_cast<std::recursive_mutex*>(mutex);
    if (lock)
        held->lock();
    else
        held->unlock();
}

}  // namespace

void prepare_exiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
        Exiv2::LogMsg::setHandler(keep_exiv2_error);
        Exiv2::XmpParser::initialize(lock_xmp_toolkit, &xmp_toolkit);
        // HEIC, AVIF and Canon's CR3 keep their Exif and XMP in ISO media boxes, which Exiv2
        // 0.27 reads only when asked to.
        Exiv2::enableBMFF();
    });
    errors_here.clear();
}

const QStringList& exiv2_errors()
{
    return errors_here;
}
