// The two searches through the packed read of the table give exactly what the plain rules give
// on the records read whole, in the same order, on one random archive of 10 000 records.

#include "store/archive_store.h"
#include "store/listed_records.h"
#include "store/record_search.h"
#include "tests/testing/fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QRandomGenerator>
#include <QTest>

namespace {

// Words with capitals, non-ASCII letters whose lower case differs in length (İ) or is outside
// one byte, a title of digits and dots, so that titles, ids and dates cross.
const QStringList words{"Moon",  "sea",   "Łódź",    "NOCĄ",   "ΟΔΥΣΣΕΙΑ", "straße", "İstanbul", "lake", "Lake",
                        "2024",  "05.06", "árvíztűrő", "Kraków", "a",     "Z",        "🌙",     "ÆØÅ",      "x"};

// A random archive of n records, written in one transaction; every tenth record is deleted
// again, so that the ids have gaps. Titles may be empty.
void write_random_archive(int n)
{
    // The fixed seed gives the same archive on every run, so a failing row can be repeated.
    QRandomGenerator random(20261218);
    SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(db);
    // The NULL id lets SQLite number the rows itself, from 1 to n in an empty table. The tests
    // below rely on these numbers.
    SQLite::Statement insert(db, "INSERT INTO archive VALUES (NULL, ?, ?, ?, ?)");
    for (int i = 0; i < n; ++i) {
        QStringList title;
        // Nought to three words; nought gives the empty title.
        const int length = random.bounded(4);
        for (int w = 0; w < length; ++w)
            title << words[random.bounded(words.size())];
        // The upper bounds are exclusive: days 01 to 28, months 01 to 12, years 2000 to 2025.
        // Every date is therefore a real one, padded to the same width.
        const QString date = QStringLiteral("%1.%2.%3")
                                 .arg(random.bounded(1, 29), 2, 10, QChar(u'0'))
                                 .arg(random.bounded(1, 13), 2, 10, QChar(u'0'))
                                 .arg(2000 + random.bounded(26));
        // A statement that has been run must be reset before new values can be bound to it.
        insert.reset();
        insert.bind(1, date.toStdString());
        // The separator is drawn once a title, so both "sea lake" and "sea-lake" occur and the
        // searches for a space, a hyphen and "sea-l" have something to find.
        insert.bind(2, title.join(random.bounded(2) ? u' ' : u'-').toStdString());
        insert.bind(3, "a description");
        insert.bind(4, "./images/p.jpg");
        insert.exec();
    }
    // Ids 7, 17, 27 and so on go: of 10 000 rows 9000 stay, and the highest id, 10000, is among
    // them.
    db.exec("DELETE FROM archive WHERE id % 10 = 7");
    transaction.commit();
}

// Keeps the selection's own order, so comparing two of these lists checks the order along with the
// content.
std::vector<std::int64_t> ids(const record_selection& selection)
{
    std::vector<std::int64_t> found;
    for (std::size_t i = 0; i < selection.size(); ++i)
        found.push_back(selection.id(i));
    return found;
}

// The yardstick: one pass over the whole records with the matching rule of the editor or the
// chooser. An empty text keeps every record without asking the rule.
std::vector<std::int64_t> plain_ids(const std::vector<archive_record>& records, const QString& text, bool editor)
{
    std::vector<std::int64_t> found;
    for (const archive_record& record : records)
        if (text.isEmpty() || (editor ? editor_matches(record, text) : chooser_matches(record, text)))
            found.push_back(record.id);
    return found;
}

}  // namespace

class test_record_search : public QObject {
    Q_OBJECT
private slots:
    void the_searches_agree_with_the_plain_rules_data()
    {
        QTest::addColumn<QString>("text");
        // The texts cover ids, parts of dates, both cases of the same word and a match across two
        // words. İ becomes two code points in lower case, so its row and that of its lower-case
        // form test offsets that shift. The half pair in the last row is the first half of the
        // moon's.
        for (const char* text : {"", "a", "A", "x", "z", "e", " ", "-", "1", "12", "999", "10000", "7", "2024", "05.",
                                 ".12.2", ".", "moon", "MOON", "Moon sea", "sea-l", "łódź", "ŁÓDŹ", "nocą", "οδυσσεια",
                                 "ß", "STRASSE", "i̇stanbul", "İ", "🌙", "æøå", "árvíz", "lake lake", "qqqq"})
            QTest::newRow(text) << QString::fromUtf8(text);
        // Half of a surrogate pair, as a pasted text may hold.
        QTest::newRow("half a pair") << QString(QChar(0xD83C));
    }
    void the_searches_agree_with_the_plain_rules()
    {
        QFETCH(QString, text);
        work_dir dir;
        write_random_archive(10000);
        const std::vector<archive_record> records = store::view();
        const auto table = store::listed_records::read();
        // Both reads must see the same rows, or the places compared below would not match.
        QCOMPARE(table->size(), records.size());
        const std::vector<std::int64_t> editor = ids(editor_search(table, text));
        const std::vector<std::int64_t> chooser = ids(chooser_search(table, text));
        QCOMPARE(editor, plain_ids(records, text, true));
        QCOMPARE(chooser, plain_ids(records, text, false));
        // The rows a search keeps are the records read whole, title and date alike.
        const record_selection kept = chooser_search(table, text);
        // place(i) turns a position among the kept rows into one in the whole table, which is how
        // records is indexed. Every 97th row is looked at, starting with the first.
        for (std::size_t i = 0; i < kept.size(); i += 97) {
            const archive_record& whole = records[kept.place(i)];
            QCOMPARE(kept.title(i), whole.title);
            QCOMPARE(kept.date(i), whole.date);
        }
    }

    void a_read_followed_through_a_write_equals_a_fresh_read_data()
    {
        // -1 asks for a new record and 0 for the newest one; any other number is a real id. Such
        // an id must not end in 7, since those rows are deleted from the archive.
        QTest::addColumn<std::int64_t>("id");
        QTest::addColumn<QString>("title");  // empty: the row is deleted
        QTest::newRow("a new record on top") << std::int64_t(-1) << QStringLiteral("New Łake");
        QTest::newRow("the newest renamed") << std::int64_t(0) << QStringLiteral("Longer title than before, much longer");
        QTest::newRow("one in the middle renamed shorter") << std::int64_t(5000) << QStringLiteral("İ");
        QTest::newRow("the oldest deleted") << std::int64_t(1) << QString();
        QTest::newRow("one in the middle deleted") << std::int64_t(4321) << QString();
    }
    void a_read_followed_through_a_write_equals_a_fresh_read()
    {
        QFETCH(std::int64_t, id);
        QFETCH(QString, title);
        work_dir dir;
        write_random_archive(10000);
        const auto before = store::listed_records::read();
        const bool added = id < 0;
        // The table lists the newest first, so id(0) is the highest id, 10000. SQLite gives a new
        // row the highest id plus one, so 10001 is known before the insert and can be handed to
        // with_row.
        if (added)
            id = before->id(0) + 1;
        else if (id == 0)
            id = before->id(0);
        // Stays empty for a deletion, which is how with_row is told that the row is gone.
        std::optional<archive_record> row;
        if (!title.isEmpty()) {
            row = archive_record(id, QStringLiteral("18.12.2026"), title, QStringLiteral("d"), QStringLiteral("p"), id);
            if (added)
                store::insert(row->date, row->title, row->content, row->picture);
            else
                store::update(id, row->date, row->title, row->content, row->picture);
        } else {
            store::delete_record(id);
        }
        // before was read ahead of the write and is brought up to date from the one changed row;
        // fresh reads the database again. The two must agree row by row and in what the searches
        // find.
        const auto followed = before->with_row(id, row);
        QVERIFY(followed);
        const auto fresh = store::listed_records::read();
        QCOMPARE((*followed)->size(), fresh->size());
        for (std::size_t i = 0; i < fresh->size(); ++i) {
            QCOMPARE((*followed)->id(i), fresh->id(i));
            QCOMPARE((*followed)->title(i), fresh->title(i));
            QCOMPARE((*followed)->date(i), fresh->date(i));
        }
        // Each text is aimed at a changed row: "ł" and "new" at New Łake, "i" at the title İ,
        // "18.12" at the date written above, "5000" at the renamed record's id.
        for (const char* text : {"ł", "i", "new", "18.12", "5000"}) {
            QCOMPARE(ids(editor_search(*followed, QString::fromUtf8(text))), ids(editor_search(fresh, QString::fromUtf8(text))));
            QCOMPARE(ids(chooser_search(*followed, QString::fromUtf8(text))), ids(chooser_search(fresh, QString::fromUtf8(text))));
        }
    }
};

// Needs no display: only a QCoreApplication is made.
QTEST_GUILESS_MAIN(test_record_search)
#include "test_record_search.moc"
