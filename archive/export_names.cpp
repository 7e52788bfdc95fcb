/*
 * Turns free text into single file or folder names by replacing, collapsing, trimming and cutting
 * characters. Folder titles, picture stems and picture suffixes all pass through cleaned, which
 * may return an empty string, so its callers supply a fallback or leave that part out. Lengths
 * count UTF-16 units, and first_characters does the cutting for names and for shortened text
 * alike.
 */
#include "archive/export_names.h"

#include <QFileInfo>
#include <QStringList>

namespace {

bool forbidden_in_names(QChar c)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    return forbidden.contains(c);
}

// Beyond the control codes this catches invisible format characters, such as zero-width joiners
// and marks that reverse the text direction, and the line and paragraph separators.
bool control(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || c.category() == QChar::Other_Format
           || u == 0x2028 || u == 0x2029;
}

// The first `length` characters, never ending in the first half of a surrogate pair.
QString first_characters(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    qsizetype cut = length;
    // With a length of 64 and an emoji in units 63 and 64, counted from 0, the cut moves back to
    // 63.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

// Names Windows keeps for devices, with any extension.
bool device_name(const QString& name)
{
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL")};
    // Only the part before the first dot counts, in any case: "con.txt" gives CON, and
    // "lpt1.tar.gz" gives LPT1.
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    if (devices.contains(stem))
        return true;
    return stem.size() == 4 && (stem.startsWith(QStringLiteral("COM")) || stem.startsWith(QStringLiteral("LPT")))
           && stem.at(3).isDigit();
}

// Made safe, not yet shortened: forbidden characters become "_", control characters and runs
// of white space one space, and the ends lose their spaces, leading dots and trailing dots.
QString cleaned(const QString& text, int length)
{
    QString out;
    // Cutting first keeps the work bounded for a title of megabytes.
    const QString head = first_characters(text, 4 * length);
    out.reserve(head.size());
    for (const QChar c : head) {
        if (control(c) || c.isSpace()) {
            // A space is added only after other text, so "a \t b" becomes "a b" and leading white
            // space vanishes.
            if (!out.isEmpty() && !out.endsWith(u' '))
                out += u' ';
        } else {
            out += forbidden_in_names(c) ? QChar(u'_') : c;
        }
    }
    auto trim = [](QString& s) {
        while (!s.isEmpty() && (s.front() == u' ' || s.front() == u'.'))
            s.remove(0, 1);
        while (!s.isEmpty() && (s.back() == u' ' || s.back() == u'.'))
            s.chop(1);
    };
    trim(out);
    out = first_characters(out, length);
    // Trimmed again because the cut may have left a space or a dot at the new end.
    trim(out);
    if (device_name(out))
        out += u'_';
    return out;
}

}  // namespace

QString safe_folder_name(const QString& title)
{
    const QString name = cleaned(title, exported_name_length);
    return name.isEmpty() ? QStringLiteral("Record") : name;
}

QString exported_picture_name(int position, int count, const QString& stored_path, bool as_jpeg)
{
    // With 120 pictures, position 7 becomes "007"; with 5 it becomes "07". Equal widths keep the
    // files in order when sorted by name.
    const int digits = std::max(2, static_cast<int>(QString::number(count).size()));
    const QString number = QStringLiteral("%1").arg(position, digits, 10, QChar(u'0'));
    const QFileInfo file(stored_path);
    QString suffix = as_jpeg ? QStringLiteral("jpg") : cleaned(file.suffix(), 8);
    // "IMG.1.png" keeps the stem "IMG.1", as only the last suffix is split off.
    QString stem = cleaned(as_jpeg || !file.suffix().isEmpty() ? file.completeBaseName() : file.fileName(),
                           exported_name_length);
    if (stem.isEmpty())
        stem = QStringLiteral("picture");
    return suffix.isEmpty() ? number + u' ' + stem : number + u' ' + stem + u'.' + suffix;
}

QString numbered_name(const QString& name, int sequence)
{
    return sequence <= 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(sequence);
}

QString shortened(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    // One place is kept for the ellipsis: 12 characters shortened to 10 become 9 and the ellipsis.
    return first_characters(text, length - 1) + QChar(0x2026);
}
