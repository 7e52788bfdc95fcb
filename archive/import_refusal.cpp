#include "archive/import_refusal.h"

#include <QImageReader>

#include <cmath>
#include <cstring>

namespace {

bool starts_with(QByteArrayView bytes, qsizetype at, const char* text)
{
    const auto length = static_cast<qsizetype>(std::strlen(text));
    return bytes.size() >= at + length && std::memcmp(bytes.data() + at, text, std::size_t(length)) == 0;
}

// The brand of an ISO media file ("ftyp" box first), or nothing.
QByteArrayView major_brand(QByteArrayView first)
{
    if (!starts_with(first, 4, "ftyp") || first.size() < 12)
        return {};
    return first.sliced(8, 4);
}

}  // namespace

first_bytes_kind kind_by_first_bytes(QByteArrayView first)
{
    if (starts_with(first, 0, "\xFF\xD8\xFF"))
        return first_bytes_kind::jpeg;
    if (starts_with(first, 0, "\x89PNG\r\n\x1A\n"))
        return first_bytes_kind::png;
    if (starts_with(first, 0, "RIFF") && starts_with(first, 8, "WEBP"))
        return starts_with(first, 12, "VP8L") ? first_bytes_kind::webp_lossless : first_bytes_kind::webp_lossy;
    const QByteArrayView brand = major_brand(first);
    if (brand == "avif" || brand == "avis")
        return first_bytes_kind::avif;
    if (brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx" || brand == "heim" ||
        brand == "heis" || brand == "mif1" || brand == "msf1")
        return first_bytes_kind::heif;
    if (brand == "crx ")
        return first_bytes_kind::camera_raw;
    // Fujifilm, Olympus, Panasonic; the TIFF-based ones (DNG, CR2, NEF, ARW, PEF) by CR2's mark.
    if (starts_with(first, 0, "FUJIFILMCCD-RAW") || starts_with(first, 0, "IIRO") || starts_with(first, 0, "IIRS") ||
        starts_with(first, 0, "IIU\0") || (starts_with(first, 0, "II*\0") && starts_with(first, 8, "CR")))
        return first_bytes_kind::camera_raw;
    if (starts_with(first, 0, "II*\0") || starts_with(first, 0, "MM\0*"))
        return first_bytes_kind::tiff;
    return first_bytes_kind::unknown;
}

bool stored_as_own_bytes(first_bytes_kind kind)
{
    return kind == first_bytes_kind::heif || kind == first_bytes_kind::avif || kind == first_bytes_kind::webp_lossy ||
           kind == first_bytes_kind::camera_raw;
}

QString larger_than_limit_reason()
{
    // Four bytes a pixel within the readers' allocation limit.
    const double megapixels = double(QImageReader::allocationLimit()) * 1024 * 1024 / 4 / 1e6;
    return QStringLiteral("larger than %1 megapixels").arg(std::lround(megapixels));
}

QString damaged_reason(int percent)
{
    return QStringLiteral("damaged after %1 %").arg(percent);
}

QString refusal_reason(const QString& problem, QByteArrayView first)
{
    const auto says = [&](const char* text) { return problem.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (says("too large to decode"))
        return larger_than_limit_reason();
    if (says("is not a file") || says("names no file"))
        return QStringLiteral("not a file");
    if (says("cannot save a picture in the format"))
        return QStringLiteral("no format to store it in by its name");
    if (says("cannot save") || says("no free name") || says("removed meanwhile")) {
        const qsizetype colon = problem.lastIndexOf(QStringLiteral(": "));
        return QStringLiteral("cannot be stored") +
               (colon < 0 ? QString() : QStringLiteral(" (%1)").arg(problem.sliced(colon + 2)));
    }
    // Damage is damage in any format; a format this system cannot decode says so by its kind.
    if (says("ends early") || says("damaged") || says("corrupt") || says("premature"))
        return QStringLiteral("damaged");
    switch (kind_by_first_bytes(first)) {
    case first_bytes_kind::heif: return QStringLiteral("HEIF with a codec this system lacks");
    case first_bytes_kind::avif: return QStringLiteral("AVIF with a codec this system lacks");
    case first_bytes_kind::camera_raw: return QStringLiteral("camera RAW this system cannot read");
    default: break;
    }
    if (says("unknown format") || says("not a JPEG") || says("holds no picture") || says("not a picture"))
        return QStringLiteral("not a picture");
    const qsizetype colon = problem.lastIndexOf(QStringLiteral(": "));
    return colon < 0 ? problem : problem.sliced(colon + 2);
}

QString import_refusal_text(qsizetype refused, int chosen)
{
    if (chosen == 1)
        return QStringLiteral("The picture could not be imported:");
    return QStringLiteral("%1 of %2 pictures could not be imported:").arg(refused).arg(chosen);
}

QStringList refusal_lines(const QStringList& chosen_paths, const QStringList& reasons)
{
    QStringList lines;
    for (qsizetype i = 0; i < chosen_paths.size(); ++i)
        lines << chosen_paths[i].section(u'/', -1) + QStringLiteral(": ") +
                     (i < reasons.size() && !reasons[i].isEmpty() ? reasons[i] : QStringLiteral("not imported"));
    return lines;
}

QString not_whole_text()
{
    return QStringLiteral("Imported, but not whole:");
}

QStringList import_box_lines(const QStringList& refused, const QStringList& not_whole)
{
    if (refused.isEmpty() || not_whole.isEmpty())
        return refused + not_whole;
    return refused + QStringList{not_whole_text()} + not_whole;
}
