#include "tests/testing/records.h"

#include "store/archive_store.h"
#include "tests/testing/fixture.h"

#include <QDir>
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
    return store::view().front().id;
}

QStringList images_folder_files()
{
    return QDir(QStringLiteral("images")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
