// "Find in the archive": records found by the words of their titles and descriptions, best
// first; the index beside the archive kept in step with every editor write, rebuilt when
// another program wrote, set aside when damaged, and never half-built after a kill.

#include "store/archive_store.h"
#include "store/crash_point.h"
#include "store/find_index.h"
#include "store/history.h"
#include "tests/testing/editor_case.h"
#include "tests/testing/records.h"
#include "ui/find_window.h"
#include "viewer/record_chooser.h"
#include "viewer/viewer_window.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QDir>
#include <QProcess>

#include <csignal>
#include <sys/stat.h>

// Each test makes a fresh archive in a folder of its own, writes a few records, brings the index
// up to date and compares the ids Find gives, in their order, with ids worked out by hand. Most
// write tests then change the archive through the store, by raw SQL, or by damage, and ask whether
// the index still counts as current. The window tests press real keys instead, and there opening
// Find builds the index. The program also has a second role: started with a folder in its
// environment, it rebuilds that folder's index and runs no test.
Q_DECLARE_METATYPE(std::vector<std::int64_t>)

namespace {

// Set just for the child of the kill test. Unset and empty mean the same to main: run the tests.
constexpr const char* rebuild_worker_variable = "KESTROVA_TEST_REBUILD_IN";

// The stored order is date, title, description, picture, while the parameters begin with the title
// so that the date can be left out.
stored_fields fields(const char* title, const char* content, const char* date = "01.05.2024")
{
    return {stored_value::text(QString::fromUtf8(date)), stored_value::text(QString::fromUtf8(title)),
            stored_value::text(QString::fromUtf8(content)), stored_value::text(QStringLiteral("./images/a.jpg"))};
}

// Four records: 1 to 4.
void write_example_records()
{
    // Ids follow the order of these calls, and the expected lists below depend on both the ids and
    // the words. Changing a text here can change the rank in several rows at once.
    store::insert_recorded(fields("Wedding in Kraków", "Grandmother's garden in the summer"));
    store::insert_recorded(fields("Lake at dawn", "Fishing with grandfather on the lake"));
    store::insert_recorded(fields("Summer lake", "The lake, the lake and the lake again"));
    store::insert_recorded(fields("Market day", "Apples and pears; a walk to the lake after, where the ducks were fed"));
}

// Keeps the order in which the records were found, so comparing with a list checks the ranking as
// well as the set.
std::vector<std::int64_t> found_ids(const QString& text)
{
    std::vector<std::int64_t> ids;
    for (const store::found_record& found : store::find_records(text))
        ids.push_back(found.id);
    return ids;
}

// A failed check marks the running test as failed but returns from this function alone, so the
// caller's next lines still run.
void build_index()
{
    QVERIFY(store::rebuild_find_index());
    QVERIFY(store::find_index_current());
}

// Gives the permission bits without the file type, or -1 when the file can't be read about, which
// equals no mode.
int file_mode(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

QString find_title(const char* title)
{
    return QString::fromUtf8(title);
}

// Opens Find as a user would and returns once its index is ready, so callers need no build_index
// of their own. It gives null when the shortcut opened nothing, which callers check; a window that
// stays inactive or an index not built within a minute ends the whole program.
find_window* open_find(QWidget* window)
{
    // A window's shortcut works while the window is active.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qFatal("the window never became active");
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    // Looked up straight after the key press, so the window must exist by the time the shortcut
    // has been handled.
    auto* found = window->findChild<find_window*>(QStringLiteral("find_window"));
    if (found && !QTest::qWaitFor([found] { return !found->building(); }, 60000))
        qFatal("the index for Find was never built");
    return found;
}

// Types after whatever the entry already holds; clear it first when searching a second time. The
// callers' words fit one record each, so Return has a single result to choose.
void type_and_choose(find_window* found, const QString& words)
{
    auto* entry = found->findChild<QLineEdit*>(QStringLiteral("entry_find"));
    QTest::keyClicks(entry, words);
    QTest::keyClick(entry, Qt::Key_Return);
}

}  // namespace

// Qt Test runs the private slots in turn, and a slot ending in _data supplies the rows for the
// slot it is named after. The tests share no members, so each can run alone.
class test_find : public QObject {
    Q_OBJECT
private slots:
    void found_by_words_best_first_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<std::int64_t>>("ids");
        QTest::newRow("a word") << "wedding" << std::vector<std::int64_t>{1};
        // Record 3 has the word four times, record 2 twice, both with one in the title; record 4
        // has it once, in the description.
        QTest::newRow("a word in the title before one in the description") << "lake" << std::vector<std::int64_t>{3, 2, 4};
        // Matches "grandfather" in record 2 and "Grandmother's" in record 1. The order is by rank,
        // as ids alone would put 1 first.
        QTest::newRow("a prefix") << "grand" << std::vector<std::int64_t>{2, 1};
        QTest::newRow("without diacritics") << "krakow" << std::vector<std::int64_t>{1};
        QTest::newRow("with them, in capitals") << "KRAKÓW" << std::vector<std::int64_t>{1};
        // Records 2, 3 and 4 have "lake", but "dawn" is in record 2 alone.
        QTest::newRow("two words, both required") << "lake dawn" << std::vector<std::int64_t>{2};
        QTest::newRow("a word only in a description") << "fishing" << std::vector<std::int64_t>{2};
        QTest::newRow("none") << "zebra" << std::vector<std::int64_t>{};
        // Text without a word finds nothing, rather than the whole archive.
        QTest::newRow("no word at all") << " ,;-" << std::vector<std::int64_t>{};
        // What the index's own query language would read as syntax is only words here.
        QTest::newRow("quotes") << "\"lake" << std::vector<std::int64_t>{3, 2, 4};
        QTest::newRow("a star") << "lak*" << std::vector<std::int64_t>{3, 2, 4};
        QTest::newRow("a minus") << "-lake" << std::vector<std::int64_t>{3, 2, 4};
        // Record 2 has both "lake" and "dawn", so the empty result shows that "near" was required
        // as a third word.
        QTest::newRow("NEAR is a word") << "NEAR(lake dawn)" << std::vector<std::int64_t>{};
        // Record 2 has "lake" and "dawn" but neither "and" nor "or", so it is not found.
        QTest::newRow("AND OR NOT are words") << "lake AND dawn OR" << std::vector<std::int64_t>{};
        // The characters at the ends are dropped and those in the middle part the words, which
        // leaves "lake dawn" and so record 2.
        QTest::newRow("control characters") << QStringLiteral("\x01lake\x1b\tdawn\x7f") << std::vector<std::int64_t>{2};
    }
    void found_by_words_best_first()
    {
        QFETCH(QString, text);
        QFETCH(std::vector<std::int64_t>, ids);
        // A new folder for each row makes the ids begin at 1 again.
        work_dir dir;
        write_example_records();
        build_index();
        QCOMPARE(found_ids(text), ids);
    }

    void a_found_row_shows_title_date_and_the_words_marked()
    {
        work_dir dir;
        write_example_records();
        build_index();
        const std::vector<store::found_record> found = store::find_records(QStringLiteral("fish"));
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found[0].title, QStringLiteral("Lake at dawn"));
        QCOMPARE(found[0].date, QStringLiteral("01.05.2024"));
        // The mark goes round the whole word "Fishing", not just the four letters typed.
        QVERIFY2(found[0].snippet.contains(QString(store::found_mark_start) + "Fishing" + store::found_mark_end),
                 qPrintable(found[0].snippet));
        QVERIFY(found_row_html(found[0]).contains(QStringLiteral("<b>Fishing</b>")));
        // The spoken form has the same words with the marks taken out, since they mean nothing
        // when read aloud.
        QCOMPARE(found_row_spoken(found[0]), QStringLiteral("Lake at dawn, 01.05.2024: Fishing with grandfather on the lake"));
    }

    void a_query_of_megabytes_is_plain_words()
    {
        work_dir dir;
        write_example_records();
        build_index();
        QString huge = QStringLiteral("lake ");
        // Over ten million quotes add no word, so the result must equal that of "lake" alone. The
        // second query is one word of the same length, which must simply find nothing.
        huge += QString(10 * 1024 * 1024, QChar(u'"'));
        // The extra parentheses keep the commas in the braces from being read by the macro as more
        // arguments.
        QCOMPARE(found_ids(huge), (std::vector<std::int64_t>{3, 2, 4}));
        QCOMPARE(found_ids(QString(10 * 1024 * 1024, QChar(u'x'))), std::vector<std::int64_t>{});
    }

    void the_index_keeps_in_step_with_every_editor_write()
    {
        work_dir dir;
        write_example_records();
        build_index();
        // The owner alone may read or write the index.
        QCOMPARE(file_mode(store::find_index_path), 0600);
        const std::int64_t id = store::insert_recorded(fields("Harbour", "Boats at the pier"));
        QVERIFY(store::find_index_current());
        QCOMPARE(found_ids("pier"), std::vector<std::int64_t>{id});

        // The first fields are what the record holds now, the second what it is to hold.
        // Afterwards the old word must be gone from the index as well as the new one present.
        QCOMPARE(store::update_recorded(store::change_kind::update, id, fields("Harbour", "Boats at the pier"),
                                        fields("Harbour", "Gulls over the quay")),
                 store::write_result::written);
        QVERIFY(store::find_index_current());
        QCOMPARE(found_ids("pier"), std::vector<std::int64_t>{});
        QCOMPARE(found_ids("gulls"), std::vector<std::int64_t>{id});

        // Undo goes through the store too, so it must turn the index back: "pier" returns and
        // "gulls" leaves.
        store::replay(*store::next_undo(), store::direction::undo);
        QVERIFY(store::find_index_current());
        QCOMPARE(found_ids("pier"), std::vector<std::int64_t>{id});
        QCOMPARE(found_ids("gulls"), std::vector<std::int64_t>{});

        // These are the fields as the undo left them, not those of the update before it.
        QCOMPARE(store::delete_recorded(id, fields("Harbour", "Boats at the pier")), store::write_result::written);
        QVERIFY(store::find_index_current());
        QCOMPARE(found_ids("harbour"), std::vector<std::int64_t>{});
        // The deleted record comes back under its old id, which the last comparison relies on.
        store::replay(*store::next_undo(), store::direction::undo);
        QVERIFY(store::find_index_current());
        QCOMPARE(found_ids("harbour"), std::vector<std::int64_t>{id});
    }

    void another_program_write_makes_it_rebuilt()
    {
        work_dir dir;
        write_example_records();
        build_index();
        {
            // Writes past the store, as another program would. The block closes this connection
            // before the index is asked about.
            SQLite::Database other("data/kestrova.db", SQLite::OPEN_READWRITE);
            other.exec("UPDATE archive SET content='Owls in the barn' WHERE id=4");
        }
        QVERIFY(!store::find_index_current());
        // An editor write afterwards does not make the stale index count as current.
        store::insert_recorded(fields("Harbour", "Boats"));
        QVERIFY(!store::find_index_current());
        build_index();
        // The rebuild reads the archive itself, so it takes in both the outside change to record 4
        // and record 5, written while the index was stale.
        QCOMPARE(found_ids("owls"), std::vector<std::int64_t>{4});
        QCOMPARE(found_ids("harbour"), std::vector<std::int64_t>{5});
    }

    void a_damaged_index_is_set_aside_and_the_archive_still_written()
    {
        work_dir dir;
        write_example_records();
        build_index();
        {
            // Replaces the index with bytes that are no database. Leaving the block closes the
            // file, so they are on disk before the next write.
            QFile index(QString::fromLatin1(store::find_index_path));
            QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
            index.write(QByteArray(8192, 'x'));
        }
        // Catches descriptor 2, standard error, where the damage is reported while the insert
        // itself succeeds.
        captured_output errors(2);
        const std::int64_t id = store::insert_recorded(fields("Harbour", "Boats"));
        QCOMPARE(stored(id).title, QStringLiteral("Harbour"));
        QVERIFY(errors.text().contains(QStringLiteral("the index for Find was damaged")));
        QCOMPARE(QDir(QStringLiteral("data")).entryList({QStringLiteral("kestrova-find.db.damaged-*")}).size(), 1);
        // Setting the damaged file aside does not replace it; Find needs a rebuild first.
        QVERIFY(!store::find_index_current());
        build_index();
        QCOMPARE(found_ids("harbour"), std::vector<std::int64_t>{id});
    }

    void a_kill_during_a_rebuild_leaves_the_archive_and_the_next_use_rebuilds()
    {
        work_dir dir;
        // Makes twelve records, the same four texts three times over, so "Wedding in Kraków" is 1,
        // 5 and 9.
        for (int i = 0; i < 3; ++i)
            write_example_records();
        QByteArray archive_before;
        {
            QFile archive(QStringLiteral("data/kestrova.db"));
            QVERIFY(archive.open(QIODevice::ReadOnly));
            archive_before = archive.readAll();
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(rebuild_worker_variable), dir.path());
        // Names the point in the rebuild where the child is to be killed. Both variables go into
        // the child's environment, so this process is unaffected.
        environment.insert(QString::fromLatin1(store::crash_point_variable), QStringLiteral("rebuild_find_index step"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        // Proves the crash point was reached: a rebuild that ran to its end would return 0 from
        // main and count as a normal exit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QFile archive(QStringLiteral("data/kestrova.db"));
        QVERIFY(archive.open(QIODevice::ReadOnly));
        // Compared byte for byte, so even a harmless-looking write to the archive during a rebuild
        // fails here.
        QCOMPARE(archive.readAll(), archive_before);
        QVERIFY(!store::find_index_current());
        build_index();
        // The three records have equal texts, and the newest comes first.
        QCOMPARE(found_ids("wedding"), (std::vector<std::int64_t>{9, 5, 1}));
        QVERIFY(!QFile::exists(QString::fromLatin1(store::find_index_path) + ".new"));
    }

    void ctrl_f_in_the_editor_chooses_the_record_found()
    {
        editor_case c;
        write_example_records();
        c.click("button_list_records_admin");
        // A search that hides the record first: the list is shown whole to choose it.
        c.type("entry_search_admin", QStringLiteral("Market"));
        find_window* found = open_find(c.editor);
        QVERIFY(found);
        QCOMPARE(found->windowTitle(), QStringLiteral("Find in the archive"));
        // Both words are needed, and "fish" stands for "Fishing", which leaves record 2, one that
        // the search for "Market" hides.
        type_and_choose(found, QStringLiteral("grandfather fish"));
        QCOMPARE(c.text("entry_title_admin"), find_title("Lake at dawn"));
        QCOMPARE(c.editor->selected_item_a()->content, QStringLiteral("Fishing with grandfather on the lake"));
        // Choosing a found record must bring up no question.
        QVERIFY(c.ask.asked.isEmpty());
    }

    void ctrl_f_in_the_chooser_chooses_the_record_found()
    {
        work_dir dir;
        write_example_records();
        QWidget root;
        root.show();
        scripted_dialogs ask;
        viewer_hub hub;
        auto* viewer = new viewer_window({&root, &ask}, hub);
        auto* chooser = new record_chooser({&root, &ask}, hub, viewer);
        find_window* found = open_find(chooser);
        QVERIFY(found);
        type_and_choose(found, QStringLiteral("ducks"));
        QCOMPARE(chooser->findChild<QLineEdit*>(QStringLiteral("entry_select"))->text(), find_title("Market day"));
        // Keyboard alone: Down from the words into the results, Enter on the one there.
        auto* entry = found->findChild<QLineEdit*>(QStringLiteral("entry_find"));
        // Without this the new word would be joined to "ducks".
        entry->clear();
        QTest::keyClicks(entry, QStringLiteral("wedding"));
        QTest::keyClick(entry, Qt::Key_Down);
        QTest::keyClick(found->findChild<QListView*>(QStringLiteral("listbox_find")), Qt::Key_Return);
        QCOMPARE(chooser->findChild<QLineEdit*>(QStringLiteral("entry_select"))->text(), find_title("Wedding in Kraków"));
        QVERIFY(!found->findChild<QListView*>(QStringLiteral("listbox_find"))->accessibleName().isEmpty());
        // The chooser was given the viewer, so it goes first; both go before the hub and dialogs
        // they were given.
        delete chooser;
        delete viewer;
    }
};

// The child of the kill test: rebuilds the index of the archive in the folder named, and is
// killed by its crash point on the way.
int main(int argc, char** argv)
{
    // Comes before QApplication, so the child needs no display, and before the tests, so it can't
    // start a child of its own.
    if (const QByteArray folder = qgetenv(rebuild_worker_variable); !folder.isEmpty()) {
        QDir::setCurrent(QString::fromLocal8Bit(folder));
        store::rebuild_find_index();
        return 0;
    }
    QApplication app(argc, argv);
    test_find test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_find.moc"
