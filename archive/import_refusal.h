#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A chosen file that an import refuses: the few words a person reads in the import's box
// ("not a picture", "larger than 268 megapixels", "damaged after 37 %") beside the whole line
// for the error output.
struct import_refused : std::runtime_error {
    import_refused(QString words, const QString& line) : std::runtime_error(line.toStdString()), reason(std::move(words))
    {
    }
    QString reason;
};

// The kinds of picture file told by their first bytes, whatever their names say.
enum class first_bytes_kind { unknown, jpeg, png, heif, avif, webp_lossy, webp_lossless, tiff, camera_raw };
first_bytes_kind kind_by_first_bytes(QByteArrayView first);
// How many first bytes kind_by_first_bytes looks at.
inline constexpr qsizetype first_bytes_needed = 32;

// Whether a picture of this kind is stored as the chosen file's own bytes: a new encoding of
// it would lose detail (HEIF, AVIF, lossy WebP) or cannot be made at all (camera RAW).
bool stored_as_own_bytes(first_bytes_kind kind);

// The few words for a problem that an import met (its whole line), with the chosen file's
// first bytes, which tell a format this system has no decoder for.
QString refusal_reason(const QString& problem, QByteArrayView first);

// The words for a picture over the decoders' allocation limit.
QString larger_than_limit_reason();
// The words for a picture whose data breaks off this far into its rows.
QString damaged_reason(int percent);

// The import's box: its text, and a line for each refused file ("name: reason"), then the
// files stored but not whole under a line of their own.
QString import_refusal_text(qsizetype refused, int chosen);
QStringList refusal_lines(const QStringList& chosen_paths, const QStringList& reasons);
QString not_whole_text();
QStringList import_box_lines(const QStringList& refused, const QStringList& not_whole);
