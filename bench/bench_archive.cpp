/*
 * Builds a throwaway archive on disk and fills its table with generated records. The database path
 * is relative, so the working directory must be an archive's, as archive_dir makes it, before
 * add_records() or fill_archive() opens data/kestrova.db.
 */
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

void add_records(int records, int pictures)
{
    SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
    // The bare ? is parameter 1, the record count, and ?2 wraps the picture numbers: with 1000
    // pictures, record 999 lists p999, p0 and p1.
    SQLite::Statement fill(db,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO archive SELECT NULL, printf('%02d.%02d.20%02d', 1 + i % 28, 1 + i % 12, 10 + i % 15), "
                           "'Trip ' || i || ' to the lake', "
                           "'Record ' || i || ': a description of a day out, with a few lines of text.', "
                           "printf('./images/p%d.jpg, ./images/p%d.jpg, ./images/p%d.jpg', i % ?2, (i + 1) % ?2, (i + 2) % ?2) "
                           "FROM n");
    fill.bind(1, records);
    fill.bind(2, pictures);
    fill.exec();
}

void fill_archive(int records, int pictures)
{
    SQLite::Database("data/kestrova.db", SQLite::OPEN_READWRITE).exec("DELETE FROM archive");
    add_records(records, pictures);
}
