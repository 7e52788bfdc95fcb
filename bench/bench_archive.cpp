#include "bench/bench_archive.h"

#include "store/archive_store.h"
#include "tests/testing/fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

archive_dir::archive_dir()
{
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("data"));
    QDir().mkpath(QStringLiteral("images"));
    copy_program_pictures(QStringLiteral("image"));
    store::connect();
}

archive_dir::~archive_dir()
{
    QDir::setCurrent(previous);
}

void fill_archive(int records, int pictures)
{
    SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("DELETE FROM archive");
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db, "INSERT INTO archive VALUES (NULL, ?, ?, ?, ?)");
    for (int i = 1; i <= records; ++i) {
        const QString pictures_text = QStringLiteral("./images/p%1.jpg, ./images/p%2.jpg, ./images/p%3.jpg")
                                          .arg(i % pictures).arg((i + 1) % pictures).arg((i + 2) % pictures);
        insert.bind(1, QStringLiteral("%1.%2.20%3").arg(1 + i % 28, 2, 10, QChar(u'0')).arg(1 + i % 12, 2, 10, QChar(u'0')).arg(10 + i % 15).toStdString());
        insert.bind(2, QStringLiteral("Trip %1 to the lake").arg(i).toStdString());
        insert.bind(3, QStringLiteral("Record %1: a description of a day out, with a few lines of text.").arg(i).toStdString());
        insert.bind(4, pictures_text.toStdString());
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}
