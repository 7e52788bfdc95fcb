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

}  // namespace

void prepare_exiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
        Exiv2::LogMsg::setHandler(keep_exiv2_error);
        Exiv2::XmpParser::initialize();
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
