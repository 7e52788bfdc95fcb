/*
 * Lets tests put records into the store and read back what the store, the images folder and the
 * history file hold. Picture paths are relative, so the working folder decides which images folder
 * is used. store_record writes missing pictures before it inserts the record that names them.
 */
#include "tests/testing/records.h"

#include "store/archive_store.h"
#include "store/history.h"
#include "tests/testing/fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

archive_record stored(std::int64_t id)
{
    for (const archive_record& r : store::view())
        if (r.id == id)
            return r;
    return {};
}

std::int64_t store_record(const QString& title, const QStringList& names, const QString& date)
{
    QStringList paths;
    for (const QString& name : names) {
        const QString path = QStringLiteral("./images/") + name;
        if (!QFileInfo::exists(path))
            write_test_picture(path, {400, 300});
        paths << path;
    }
    store::insert(date, title, QStringLiteral("about ") + title, stored_picture_text(paths));
    // Relies on the view listing the record just inserted first.
    return store::view().front().id;
}

QStringList images_folder_files()
{
    return QDir(QStringLiteral("images")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

std::optional<std::array<QString, 6>> row_values(const QString& row)
{
    std::array<QString, 6> values;
    std::size_t count = 0;
    qsizetype i = 0;
    // With <=, a row ending in a blank still yields a last empty value: i then equals row.size().
    while (i <= row.size()) {
        if (count == values.size())
            return std::nullopt;
        QString value;
        if (i < row.size() && row[i] == u'"') {
            ++i;
            bool closed = false;
            while (i < row.size()) {
                const QChar c = row[i++];
                if (c == u'"') {
                    closed = true;
                    break;
                }
                if (c != u'\\') {
                    value += c;
                    continue;
                }
                if (i == row.size())
                    return std::nullopt;
                const QChar e = row[i++];
                value += e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e == u't' ? QChar(u'\t') : e;
            }
            // Only a blank or the end may follow a closing quote: "a"b is no row.
            if (!closed || (i < row.size() && row[i] != u' '))
                return std::nullopt;
        } else {
            const qsizetype end = row.indexOf(u' ', i);
            value = row.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? row.size() : end;
        }
        values[count++] = value;
        ++i;  // the blank between values, or one past the end
    }
    if (count != values.size())
        return std::nullopt;
    return values;
}

std::size_t history_entry_count()
{
    // Opening a missing file read-only would throw, so its absence is answered first.
    if (!QFile::exists(QString::fromLatin1(store::history_path)))
        return 0;
    SQLite::Database db(store::history_path, SQLite::OPEN_READONLY, 5000);
    if (!db.tableExists("change"))
        return 0;
    return static_cast<std::size_t>(db.execAndGet("SELECT count(*) FROM change").getInt64());
}
