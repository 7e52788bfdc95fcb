/*
 * Checks the record store by calling it and by opening data/kestrova.db through separate SQLite
 * connections, so that what the store reports is held against what the file contains. Paths are
 * relative, so a test that touches the database makes its work_dir first. The two tests of the
 * remembered read take their write as a callable from a data function: they read through a
 * remembered_view, run the write, then compare the view's table with a fresh store::view(). Both
 * sides pass through the contents overloads to get the same text form, and either the table handle
 * or the reads() counter shows whether the table was read again.
 */
#include "store/archive_store.h"
#include "store/history.h"
#include "store/remembered_view.h"
#include "tests/testing/fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QFile>
#include <QTest>

#include <functional>
#include <memory>
#include <numeric>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Keeps the order of view(), which the tests expect to be newest first, so expected lists run
// downwards.
std::vector<std::int64_t> ids()
{
    std::vector<std::int64_t> result;
    for (const archive_record& r : store::view())
        result.push_back(r.id);
    return result;
}

// The date, the empty content and the default picture have to match what the fields helper builds
// further down, because the recorded writes pass those as the values a record holds before the
// change.
void insert_titled(const QString& title, const QString& picture = QStringLiteral("./images/a.jpg"))
{
    store::insert(QStringLiteral("01.05.2024"), title, QString(), picture);
}

// What a restore that keeps times leaves: a copy with one title changed, its change counter
// set back to the file's, written over the file in place and its times set back (cp, then
// touch -r). Only the change time tells it apart, and only once the clock has moved on.
void write_changed_twin_in_place()
{
    const char* live = "data/kestrova.db";
    struct stat before {};
    // A failed check here leaves this helper only; the calling test goes on, already marked as
    // failed.
    QVERIFY(::stat(live, &before) == 0);
    QVERIFY(QFile::copy(QString::fromLatin1(live), QStringLiteral("data/twin.db")));
    // Moon and Noon have the same length, so the row and the file keep their size. The temporary
    // connection closes at the end of this statement, so the twin is complete before it is read
    // below.
    SQLite::Database("data/twin.db", SQLite::OPEN_READWRITE).exec("UPDATE archive SET title='Noon' WHERE title='Moon'");
    QFile original(QString::fromLatin1(live));
    QVERIFY(original.open(QIODevice::ReadOnly));
    // The SQLite header takes the first 100 bytes of the file, enough to cover both four-byte
    // counters copied from it.
    const QByteArray header = original.read(100);
    original.close();
    QFile twin(QStringLiteral("data/twin.db"));
    QVERIFY(twin.open(QIODevice::ReadOnly));
    QByteArray copy = twin.readAll();
    twin.close();
    // With another size the twin would be told apart by its length, and the case would no longer
    // depend on the change time.
    QCOMPARE(copy.size(), qsizetype(before.st_size));
    // The change counter and the counter it is valid for.
    copy.replace(24, 4, header.mid(24, 4));
    copy.replace(92, 4, header.mid(92, 4));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat after {};
    // utimensat can set the access and modification times but not the change time, which the
    // system takes from its clock. Two writes within one clock tick can get the same value, so the
    // write is repeated until it differs.
    do {
        // ReadWrite does not truncate, so the same file is overwritten from its start and keeps
        // its identity.
        QVERIFY(original.open(QIODevice::ReadWrite));
        QCOMPARE(original.write(copy), copy.size());
        original.close();
        // The times are set after the close, since buffered bytes written out later would move the
        // modification time again.
        QVERIFY(::utimensat(AT_FDCWD, live, times, 0) == 0);
        QVERIFY(::stat(live, &after) == 0);
    } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Every value of every record, in order, to compare two reads of the table.
QStringList contents(const std::vector<archive_record>& records)
{
    // Each arg call fills the lowest markers left: the id takes %1, the four texts %2 to %5, then
    // oid and writable %6 and %7.
    QStringList rows;
    for (const archive_record& r : records)
        rows << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                    .arg(r.id)
                    .arg(r.date, r.title, r.content, r.picture)
                    .arg(r.oid)
                    .arg(r.writable);
    return rows;
}

// The remembered read as the lists see it: each record's own values, and its description and
// pictures read by id.
QStringList contents(const store::listed_records& table)
{
    // Asks for the details of all rows at once, with places 0 to size - 1, so details.at(i)
    // belongs to row i of the table.
    std::vector<std::size_t> places(table.size());
    std::iota(places.begin(), places.end(), std::size_t{0});
    const auto details = table.details(places);
    std::vector<archive_record> records;
    for (std::size_t i = 0; i < table.size(); ++i) {
        archive_record record = details.at(i);
        // The values held for the lists and those read by id must agree, or the comparison would
        // cover just one of the two. The check macros return without a value and so cannot be used
        // in a function that returns one; qFatal ends the run instead.
        if (record.id != table.id(i) || record.oid != table.oid(i) || record.title != table.title(i) ||
            record.date != table.date(i) || record.writable != table.writable(i))
            qFatal("the remembered row %zu differs from the one read by id", i);
        records.push_back(record);
    }
    return contents(records);
}

// A write by another program, through its own connection; what it returns is left open
// until the second read.
using other_write = std::function<std::shared_ptr<SQLite::Database>()>;

// Runs every statement in the text, then hands the connection over. A transaction left open by
// BEGIN lasts as long as the caller keeps the pointer; dropping it closes the connection and rolls
// the transaction back.
std::shared_ptr<SQLite::Database> other_connection(const char* sql)
{
    auto db = std::make_shared<SQLite::Database>("data/kestrova.db", SQLite::OPEN_READWRITE);
    db->exec(sql);
    return db;
}

}  // namespace

// Test data columns need types known to Qt's meta-type system, and the declarations have to stand
// outside any namespace.
Q_DECLARE_METATYPE(other_write)
Q_DECLARE_METATYPE(std::function<void()>)

class test_store : public QObject {
    Q_OBJECT
private slots:
    void fresh_store_is_empty_with_the_exact_table()
    {
        work_dir dir;
        QVERIFY(store::view().empty());
        QCOMPARE(store::string_of_pictures_database(), QString());
        SQLite::Database db("data/kestrova.db");
        // SQLite keeps the column list as it was written, so even the absent blank after KEY
        // counts in this comparison.
        QCOMPARE(QString::fromStdString(db.execAndGet("SELECT sql FROM sqlite_master WHERE name='archive'").getString()),
                 QStringLiteral("CREATE TABLE archive (id INTEGER PRIMARY KEY,date TEXT, title TEXT, content TEXT, picture TEXT)"));
        // One entry means the table alone: an INTEGER PRIMARY KEY needs no index of its own.
        QCOMPARE(db.execAndGet("SELECT count(*) FROM sqlite_master").getInt(), 1);
    }

    void connect_again_changes_nothing()
    {
        work_dir dir;
        insert_titled(QStringLiteral("kept"));
        // Connecting to a file that already has the table must neither fail nor empty it.
        store::connect();
        QCOMPARE(store::view().size(), std::size_t(1));
        QCOMPARE(store::view().front().title, QStringLiteral("kept"));
    }

    void ids_count_up_newest_first_and_freed_ids_come_back()
    {
        work_dir dir;
        for (const char* t : {"A", "B", "C"})
            insert_titled(QString::fromLatin1(t));
        QCOMPARE(ids(), (std::vector<std::int64_t>{3, 2, 1}));
        // For an INTEGER PRIMARY KEY, oid is another name for the same number.
        for (const archive_record& r : store::view())
            QCOMPARE(r.oid, r.id);

        // A new id is the highest one present plus one. With 3 gone the highest is 2, so D gets 3
        // again.
        QCOMPARE(store::delete_record(3), 1);
        insert_titled(QStringLiteral("D"));
        QCOMPARE(ids(), (std::vector<std::int64_t>{3, 2, 1}));

        // Here the highest id, 3, stays, so E gets 4 and the gap at 2 is not filled.
        QCOMPARE(store::delete_record(2), 1);
        insert_titled(QStringLiteral("E"));
        QCOMPARE(ids(), (std::vector<std::int64_t>{4, 3, 1}));
    }

    void update_writes_all_fields_and_unknown_ids_change_nothing()
    {
        work_dir dir;
        insert_titled(QStringLiteral("A"));
        // The result is the number of rows changed, 1 here and 0 for an unknown id below. The date
        // is stored as given, with no check of its form.
        QCOMPARE(store::update(1, QStringLiteral("whatever"), QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("P")), 1);
        const archive_record expected{1, QStringLiteral("whatever"), QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("P"), 1};
        QCOMPARE(store::view().front(), expected);

        QCOMPARE(store::update(99, QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")), 0);
        QCOMPARE(store::delete_record(99), 0);
        QCOMPARE(store::view().size(), std::size_t(1));
        QCOMPARE(store::view().front(), expected);
    }

    void values_are_stored_as_typed_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("apostrophe") << QStringLiteral("Anna's trip");
        // Pasted into a statement, this text would end the quoted value and run as SQL; it has to
        // come back as plain text.
        QTest::newRow("sql") << QStringLiteral("x'); DROP TABLE archive; --");
        QTest::newRow("quotes and semicolons") << QStringLiteral("\"a\"; b; 'c'");
        QTest::newRow("line breaks") << QStringLiteral("first\nsecond\r\nthird");
        QTest::newRow("non-latin") << QStringLiteral("Łódź — 月 — Ελλάδα 🌕");
        // QString() is a null string, and QCOMPARE takes null and empty strings as equal, so
        // either may come back.
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
    }
    void values_are_stored_as_typed()
    {
        QFETCH(QString, value);
        work_dir dir;
        store::insert(value, value, value, value);
        const archive_record r = store::view().at(0);
        QCOMPARE(r.date, value);
        QCOMPARE(r.title, value);
        QCOMPARE(r.content, value);
        QCOMPARE(r.picture, value);
        QCOMPARE(ids(), (std::vector<std::int64_t>{1}));
    }

    void picture_lists_split_and_join_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("two") << QStringLiteral("./images/a.jpg, ./images/b.jpg") << QStringList{"./images/a.jpg", "./images/b.jpg"};
        QTest::newRow("one") << QStringLiteral("./images/a.jpg") << QStringList{"./images/a.jpg"};
        // Empty text gives a list of one empty path, not an empty list.
        QTest::newRow("empty") << QString() << QStringList{QString()};
        QTest::newRow("comma without blank") << QStringLiteral("./images/a,b.jpg") << QStringList{"./images/a,b.jpg"};
        QTest::newRow("trailing separator") << QStringLiteral("./images/a.jpg, ") << QStringList{"./images/a.jpg", ""};
        // The separator is a comma followed by a blank, so this single name is read as two paths.
        // Joining them still gives back the stored text exactly.
        QTest::newRow("name holding the separator") << QStringLiteral("./images/x, y.jpg") << QStringList{"./images/x", "y.jpg"};
    }
    void picture_lists_split_and_join()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, paths);
        QCOMPARE(read_picture_list(stored), paths);
        QCOMPARE(stored_picture_text(paths), stored);
    }

    void joined_text_lists_every_path_in_id_order()
    {
        work_dir dir;
        insert_titled(QStringLiteral("A"), QStringLiteral("./images/a.jpg, ./images/b.jpg"));
        insert_titled(QStringLiteral("B"), QStringLiteral("./images/c.jpg"));
        const QString joined = store::string_of_pictures_database();
        // Paths run from the lowest id up, the reverse of the order in view().
        QCOMPARE(joined, QStringLiteral("./images/a.jpg, ./images/b.jpg, ./images/c.jpg"));
        QCOMPARE(store::tekst, joined);
    }

    void the_remembered_read_equals_a_fresh_one_after_any_write_data()
    {
        QTest::addColumn<other_write>("write");
        QTest::addColumn<bool>("logged");
        QTest::newRow("an insert") << other_write([] { return other_connection("INSERT INTO archive VALUES (NULL, '02.02.2025', 'New', '', '')"); }) << false;
        QTest::newRow("a title of the same length") << other_write([] { return other_connection("UPDATE archive SET title='Noon' WHERE title='Moon'"); }) << false;
        QTest::newRow("a delete") << other_write([] { return other_connection("DELETE FROM archive WHERE title='Sea'"); }) << false;
        // The returned connection keeps its transaction open during both later reads, which must
        // still agree with a fresh read.
        QTest::newRow("a write not yet committed") << other_write([] { return other_connection("BEGIN IMMEDIATE; UPDATE archive SET title='Noon'"); }) << false;
        QTest::newRow("a write in write-ahead-log mode") << other_write([] {
            // The log mode is set before the first read, so the write itself leaves the file as it was.
            return other_connection("UPDATE archive SET title='Noon'");
        }) << true;
        // The rename puts another file under the same name. No connection has to stay open for
        // this, so the pointer returned is empty.
        QTest::newRow("the file replaced by a changed copy") << other_write([] {
            QFile::copy(QStringLiteral("data/kestrova.db"), QStringLiteral("data/copy.db"));
            SQLite::Database("data/copy.db", SQLite::OPEN_READWRITE).exec("UPDATE archive SET title='Noon'");
            QFile::remove(QStringLiteral("data/kestrova.db"));
            QFile::rename(QStringLiteral("data/copy.db"), QStringLiteral("data/kestrova.db"));
            return std::shared_ptr<SQLite::Database>();
        }) << false;
        QTest::newRow("a changed copy written in place, same size, counter and times") << other_write([] {
            write_changed_twin_in_place();
            return std::shared_ptr<SQLite::Database>();
        }) << false;
    }
    void the_remembered_read_equals_a_fresh_one_after_any_write()
    {
        QFETCH(other_write, write);
        QFETCH(bool, logged);
        work_dir dir;
        insert_titled(QStringLiteral("Moon"));
        insert_titled(QStringLiteral("Sea"));
        // Held to the end of the test: when the last connection to a database in log mode closes,
        // SQLite moves the log into the main file, and the write would then show there.
        const auto log_open = logged ? other_connection("PRAGMA journal_mode=WAL") : nullptr;
        store::remembered_view table;
        QCOMPARE(contents(*table.records()), contents(store::view()));
        // Unchanged, the table is not read again; in log mode the file cannot tell, so it is.
        // The first read is held, so that a second one cannot take its place in memory.
        const record_table first = table.records();
        QCOMPARE(table.records() == first, !logged);

        const auto still_open = write();
        // Compared twice, because the first read after the write may replace what the view
        // remembers, and the second shows whether that was right.
        QCOMPARE(contents(*table.records()), contents(store::view()));
        QCOMPARE(contents(*table.records()), contents(store::view()));
    }

    void the_remembered_read_follows_this_process_own_writes_data()
    {
        // Each write is made on a table of the records 1 Moon, 2 Sea, 3 Sky, 4 Rain, with 3
        // deleted and its delete recorded first; followed says whether the table was not read again.
        QTest::addColumn<std::function<void()>>("write");
        QTest::addColumn<bool>("followed");
        const auto text = [](const char* t) { return stored_value::text(QString::fromUtf8(t)); };
        // The order is date, title, content, picture, the same as the table's columns after the
        // id.
        const auto fields = [=](const char* title) { return stored_fields{text("01.05.2024"), text(title), text(""), text("./images/a.jpg")}; };
        QTest::newRow("an insert") << std::function<void()>([=] { store::insert_recorded(fields("New")); }) << true;
        QTest::newRow("an update") << std::function<void()>([=] {
            store::update_recorded(store::change_kind::update, 2, fields("Sea"), fields("Sea and sand"));
        }) << true;
        QTest::newRow("a delete") << std::function<void()>([=] { store::delete_recorded(4, fields("Rain")); }) << true;
        // The newest recorded change is the delete of record 3, made by the test body, so undoing
        // it puts Sky back between 2 and 4.
        QTest::newRow("a record put back between two others")
            << std::function<void()>([] { store::replay(*store::next_undo(), store::direction::undo); }) << true;
        QTest::newRow("a value that is no text") << std::function<void()>([=] {
            stored_fields odd = fields("Sea");
            // Index 2 is the content. An integer there is expected to cause a new read instead of
            // being followed.
            odd[2] = stored_value{stored_value::kind::integer, {}, 7, 0};
            store::update_recorded(store::change_kind::update, 2, fields("Sea"), odd);
        }) << false;
        QTest::newRow("another program wrote before") << std::function<void()>([=] {
            // The returned pointer is dropped at once, so this write is committed and its
            // connection closed before the store writes. Following just the store's own change
            // would miss the new content of record 1.
            other_connection("UPDATE archive SET content='elsewhere' WHERE id=1");
            store::update_recorded(store::change_kind::update, 2, fields("Sea"), fields("Sea and sand"));
        }) << false;
    }
    void the_remembered_read_follows_this_process_own_writes()
    {
        QFETCH(std::function<void()>, write);
        QFETCH(bool, followed);
        work_dir dir;
        for (const char* title : {"Moon", "Sea", "Sky", "Rain"})
            insert_titled(QString::fromUtf8(title));
        // The view is newest first, 4, 3, 2, 1, so index 1 is record 3.
        store::delete_recorded(3, fields_as_read(store::view()[1]));
        store::remembered_view table;
        QCOMPARE(contents(*table.records()), contents(store::view()));
        // Taken after the first read, so the counter moves later only if the write made the view
        // read the table again.
        const int reads = store::remembered_view::reads();
        write();
        QCOMPARE(contents(*table.records()), contents(store::view()));
        QCOMPARE(store::remembered_view::reads() == reads, followed);
    }

    void a_held_database_fails_the_write_and_loses_nothing()
    {
        work_dir dir;
        insert_titled(QStringLiteral("before"));
        {
            SQLite::Database other("data/kestrova.db", SQLite::OPEN_READWRITE);
            // Takes the write lock at once, so the store's insert cannot get it and has to throw.
            other.exec("BEGIN IMMEDIATE");
            other.exec("UPDATE archive SET title='held' WHERE id=1");
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, insert_titled(QStringLiteral("during")));
            other.exec("ROLLBACK");
        }
        insert_titled(QStringLiteral("after"));
        // The id 2 for the later record shows that the failed insert left no row behind.
        QCOMPARE(ids(), (std::vector<std::int64_t>{2, 1}));
        QCOMPARE(store::view().back().title, QStringLiteral("before"));
    }

    void a_file_that_is_no_database_is_refused_and_left_alone()
    {
        work_dir dir(work_dir::setup::empty);
        // The data folder is made by hand, so that the text file stands where the database is
        // expected before the first connect.
        QDir().mkpath(QStringLiteral("data"));
        QFile file(QStringLiteral("data/kestrova.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray notes("these are my notes, not a database\n");
        file.write(notes);
        file.close();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::connect());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), notes);
    }
};

// No windows are used, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(test_store)
#include "test_store.moc"
