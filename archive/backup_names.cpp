/*
 * Writes and reads the names of backup copies with one shared time format, so that a name made
 * here parses back to its time, to the second, and its number.
 */
#include "archive/backup_names.h"

#include <QRegularExpression>

namespace {

const QString time_format = QStringLiteral("yyyy-MM-dd-HHmmss");

}  // namespace

bool backup_name::newer_than(const backup_name& other) const
{
    if (taken != other.taken)
        return taken > other.taken;
    return sequence > other.sequence;
}

QString name_of_backup(const QDateTime& taken, int sequence)
{
    const QString stem = QStringLiteral("kestrova-") + taken.toString(time_format);
    return sequence <= 1 ? stem + QStringLiteral(".db") : QStringLiteral("%1-%2.db").arg(stem).arg(sequence);
}

std::optional<backup_name> parse_backup_name(const QString& file_name)
{
    // At most six digits without a leading zero, so toInt cannot overflow; a name without a number
    // counts as sequence 1.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^kestrova-(\d{4}-\d{2}-\d{2}-\d{6})(?:-([1-9]\d{0,5}))?\.db$)"));
    const QRegularExpressionMatch match = pattern.match(file_name);
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime taken = QDateTime::fromString(match.captured(1), time_format);
    // The pattern checks digits only: month 13 matches it and is turned away here.
    if (!taken.isValid())
        return std::nullopt;
    const int sequence = match.hasCaptured(2) ? match.captured(2).toInt() : 1;
    return backup_name{taken, sequence};
}

QString shown_time(const QDateTime& taken)
{
    return taken.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}
