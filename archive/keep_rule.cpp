#include "archive/keep_rule.h"

#include "archive/backup_names.h"

#include <algorithm>
#include <set>
#include <vector>

QStringList expired_backups(const QStringList& file_names, const QDateTime& now)
{
    struct copy {
        QString file_name;
        backup_name name;
    };
    std::vector<copy> copies;
    for (const QString& file_name : file_names)
        if (const auto name = parse_backup_name(file_name))
            copies.push_back({file_name, *name});
    std::sort(copies.begin(), copies.end(), [](const copy& a, const copy& b) { return a.name.newer_than(b.name); });

    const QDate today = now.date();
    const QDate first_day = today.addDays(1 - days_with_a_copy_kept);
    std::set<QDate> days_kept;
    QStringList expired;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const QDate day = copies[i].name.taken.date();
        // A day in the future (a clock set back) is not one of the last days: such a copy
        // stays only among the newest.
        const bool daily = day >= first_day && day <= today && days_kept.insert(day).second;
        if (i >= std::size_t(newest_copies_kept) && !daily)
            expired << copies[i].file_name;
    }
    return expired;
}
