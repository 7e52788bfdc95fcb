// What a record lists is never deleted, cut short or changed behind the user's back: stale
// forms, pictures other editors hold, other spellings of a path, long lists, texts written
// by other programs, and the picture files an import writes.

#include "tests/testing/importing.h"
#include "store/archive_store.h"
#include "tests/testing/editor_case.h"
#include "tests/testing/records.h"
#include "ui/long_texts.h"
#include "viewer/record_chooser.h"
#include "viewer/viewer_window.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QPlainTextEdit>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Box text expected after the '|' in a refused update, move, removal or deletion. The part before
// the '|' is the box's title, which differs by operation, so the test joins the two.
const QString changed_box = QStringLiteral("The record was changed elsewhere; choose it again.");

// The row's date, title and content as SQLite holds them: type and bytes.
QStringList raw_fields(std::int64_t id)
{
    // SQLiteCpp opens read-only unless told otherwise, so this reads beside the program without
    // creating or altering the database. The path is relative: the test's working folder must be
    // current.
    SQLite::Database db("data/kestrova.db");
    // hex() gives the stored bytes even when they hold a NUL or are not UTF-8, where a read into a
    // QString could hide a change. typeof() is needed beside it: NULL, empty text and an empty
    // blob all give an empty hex, and 42 and '42' both give 3432.
    SQLite::Statement query(db, "SELECT typeof(date), hex(date), typeof(title), hex(title), typeof(content), hex(content) "
                                "FROM archive WHERE id=?");
    query.bind(1, static_cast<int64_t>(id));
    QStringList fields;
    if (query.executeStep())
        for (int i = 0; i < 6; ++i)
            fields << QString::fromStdString(query.getColumn(i).getString());
    return fields;
}

// The date, title and content come in as SQL expressions and are pasted into the statement, so a
// row can hold what a bound QString could not: NULL, a blob, or text with broken UTF-8. Only the
// picture list is bound as a value. A plain text must therefore bring its own SQL quotes.
std::int64_t insert_raw(const QString& date_sql, const QString& title_sql, const QString& content_sql, const QString& picture)
{
    // Without OPEN_CREATE this throws when the database does not exist, so the caller sets up the
    // archive first.
    SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE);
    SQLite::Statement insert(db, QStringLiteral("INSERT INTO archive VALUES (NULL, %1, %2, %3, ?)")
                                     .arg(date_sql, title_sql, content_sql).toStdString());
    insert.bind(1, picture.toStdString());
    insert.exec();
    // Callers use this rowid as the record's id, which holds as long as id is the table's integer
    // primary key.
    return db.getLastInsertRowid();
}

// Permission bits only: the mask drops the file type and the set-id bits, so the result compares
// directly with a value such as 0640.
mode_t mode_of(const QString& path)
{
    // Zeroed first, so that a stat which fails without filling it in gives mode 0 and not a chance
    // value.
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

}  // namespace

// Qt Test runs a slot once for each row its _data slot adds. Most tests drive a real editor window
// through its named widgets, then compare the boxes it showed (as "title|text"), the rows in the
// store and the files in images/. Paths are relative to the test's working folder.
class test_keeping : public QObject {
    Q_OBJECT
private slots:
    // Two kinds of interference times four operations make eight rows.
    void a_stale_form_writes_and_deletes_nothing_data()
    {
        // Both columns are compared with literals in the test, whose last else branch takes any
        // operation it does not name; a misspelt row would quietly run the deletion.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("operation");
        for (const char* meanwhile : {"changed elsewhere", "id given to a new record"})
            for (const char* operation : {"update", "move", "remove picture", "delete"})
                QTest::addRow("%s, %s", meanwhile, operation) << meanwhile << operation;
    }
    // The editor loads R, the store is changed behind it, and then one operation is tried from the
    // outdated form. It must end in the box that asks for a new choice, with the rows and the
    // files as they stood just before the click.
    void a_stale_form_writes_and_deletes_nothing()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, operation);
        editor_case c;
        // S is stored before R so that R has the highest id. SQLite then hands that id to the next
        // record inserted after R is deleted, which the second kind of interference relies on.
        const auto s = store_record(QStringLiteral("S"), {"c.jpg"});
        const auto r = store_record(QStringLiteral("R"), {"a.jpg", "b.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.ask.take();

        // Another editor (or program) changes R and gives a.jpg to S; or R goes, and a new
        // record takes its id.
        if (meanwhile == "changed elsewhere") {
            // R drops a.jpg here while the form still lists it. The 1 is the count that tells the
            // change really took place; without it the form would not be outdated.
            QCOMPARE(store::update(r, QStringLiteral("01.05.2024"), QStringLiteral("R"), QStringLiteral("about R"),
                                   QStringLiteral("./images/b.jpg")), 1);
        } else {
            // The new record N has R's old id, so checking only that the id still exists would let
            // the form overwrite or delete a stranger's record. The comparison below makes sure
            // the id was in fact reused.
            store::delete_record(r);
            store::insert(QStringLiteral("02.05.2024"), QStringLiteral("N"), QString(), QStringLiteral("./images/b.jpg"));
            QCOMPARE(store::view().front().id, r);
        }
        // S now needs a.jpg, the first picture in the outdated form. A removal or deletion that
        // trusted the form would take away a file another record lists, and the folder check at
        // the end would miss it from the list.
        store::update(s, QStringLiteral("01.05.2024"), QStringLiteral("S"), QString(), QStringLiteral("./images/a.jpg, ./images/c.jpg"));
        // Taken after the interference, so that any difference found later comes from the editor's
        // operation alone.
        const auto before = store::view();

        QString status;
        if (operation == "update") {
            c.click("button_update_image_admin");
            status = QStringLiteral("Update status");
        } else if (operation == "move") {
            // A move prints the picture list to standard output; descriptor 1 is captured for this
            // branch only and given back at its closing brace.
            captured_output out(1);
            c.click("next_button");
            status = QStringLiteral("Update status");
        } else if (operation == "remove picture") {
            // The answer has to be waiting before the click, because the confirmation is asked
            // while the click is being handled. Saying yes shows that the refusal comes from the
            // check and not from a declined question.
            c.ask.answers = {true};
            c.click("button_remove_image_admin");
            status = QStringLiteral("Remove the picture.");
        } else {
            c.ask.answers = {true};
            c.click("button_remove_record_admin");
            status = QStringLiteral("Delete status.");
        }
        // Only the last box counts, since a removal or deletion asks its question first.
        QCOMPARE(c.ask.take().last(), status + u'|' + changed_box);
        QCOMPARE(store::view(), before);
        QCOMPARE(images_folder_files(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    }

    void a_picture_an_editor_still_holds_keeps_its_file_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("imported here, not yet saved") << "this editor's imports";
        QTest::newRow("imported in another editor") << "another editor's imports";
        QTest::newRow("in another editor's all-pictures entry") << "another editor's entry";
    }
    // R gives up a.jpg while an editor holds the same file without having saved it. The record
    // must lose the path, yet the file must stay, because no row in the database tells that it is
    // still wanted.
    void a_picture_an_editor_still_holds_keeps_its_file()
    {
        QFETCH(QString, holder);
        editor_case c;
        const auto r = store_record(QStringLiteral("R"), {"a.jpg", "b.jpg"});
        // Shares the root widget and the scripted dialogs with the first editor, so answers and
        // file choices queued in c.ask serve whichever window asks next.
        editor_window other({&c.root, &c.ask});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        const QString chosen_from_archive = c.dir.path(QStringLiteral("images/a.jpg"));
        if (holder == "this editor's imports") {
            // The chosen file already lies in images/, and the import gives back its existing path
            // instead of making a copy. The import list and R therefore point at one and the same
            // file.
            c.import(chosen_from_archive);
            QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/a.jpg"));
        } else if (holder == "another editor's imports") {
            c.ask.file_choices.push_back({chosen_from_archive});
            find<QPushButton>(&other, "button_add_image_admin")->click();
            // The import can still be running when the click returns; until it is done the other
            // editor does not hold the picture.
            editor_case::wait_for_import_in(&other);
        } else {
            // Typed into the entry and not saved. a.jpg stands second, so looking only at the
            // first path of another editor's list would not find it.
            find<QLineEdit>(&other, "entry_images_admin")->setText(QStringLiteral("./images/b.jpg, ./images/a.jpg"));
        }
        c.ask.take();
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        QCOMPARE(c.ask.take().last(), QStringLiteral("Remove the picture.|Picture removed successfully."));
        QCOMPARE(stored(r).picture, QStringLiteral("./images/b.jpg"));
        QVERIFY(QFileInfo::exists(QStringLiteral("images/a.jpg")));

        // Saving the held import afterwards shows what the file was kept for: the new record lists
        // a.jpg, which would otherwise point at nothing.
        if (holder == "this editor's imports") {
            c.click("button_insert_record_admin");
            QCOMPARE(c.ask.take(), QStringList{"Insert status|The record has been saved successfully."});
            QCOMPARE(store::view().front().picture, QStringLiteral("./images/a.jpg"));
        }
    }

    void no_spelling_of_a_listed_file_is_deleted_data()
    {
        QTest::addColumn<QString>("listed");  // what S lists; %1 is the working folder
        QTest::addColumn<bool>("kept");
        // The counterpart to the rows that keep the file: with S listing something else, a.jpg
        // must really go. Without such a row, code that deletes nothing would pass.
        QTest::newRow("another file") << "./images/c.jpg" << false;
        QTest::newRow("without ./") << "images/a.jpg" << true;
        QTest::newRow("double slash") << "./images//a.jpg" << true;
        QTest::newRow("with /./") << "./images/./a.jpg" << true;
        QTest::newRow("absolute") << "%1/images/a.jpg" << true;
        QTest::newRow("through the parent") << "./images/../images/a.jpg" << true;
        QTest::newRow("a link beside it") << "./images/alias.jpg" << true;
        QTest::newRow("a link elsewhere") << "%1/elsewhere/link.jpg" << true;
        QTest::newRow("a relative path to a link elsewhere") << "./elsewhere/link.jpg" << true;
        // A hard link is a second name for the same file and has no target to follow, so resolving
        // paths and symbolic links does not connect it with images/a.jpg.
        QTest::newRow("a hard link elsewhere") << "./elsewhere/hard.jpg" << true;
        // Being a link is not enough to keep the file: this one leads to c.jpg, so a.jpg is
        // deleted.
        QTest::newRow("a link elsewhere to another file") << "%1/elsewhere/other.jpg" << false;
    }
    // R's shown picture is removed while S lists the path given by the row. R loses the path in
    // all rows; only whether the file survives depends on S.
    void no_spelling_of_a_listed_file_is_deleted()
    {
        QFETCH(QString, listed);
        QFETCH(bool, kept);
        editor_case c;
        const auto r = store_record(QStringLiteral("R"), {"a.jpg", "b.jpg"});
        write_test_picture(QStringLiteral("images/c.jpg"), {40, 30});
        // The first argument is the target and is stored as written. A relative target is looked
        // up from the link's own folder, so "a.jpg" means images/a.jpg here, while the links in
        // elsewhere/ get absolute targets.
        QVERIFY(QFile::link(QStringLiteral("a.jpg"), QStringLiteral("images/alias.jpg")));
        QVERIFY(QDir().mkpath(QStringLiteral("elsewhere")));
        QVERIFY(QFile::link(c.dir.path(QStringLiteral("images/a.jpg")), QStringLiteral("elsewhere/link.jpg")));
        QVERIFY(QFile::link(c.dir.path(QStringLiteral("images/c.jpg")), QStringLiteral("elsewhere/other.jpg")));
        QCOMPARE(::link("images/a.jpg", "elsewhere/hard.jpg"), 0);
        // arg() fills in the working folder for the absolute rows. Rows without %1 come back
        // unchanged, with only a warning from Qt in the test output.
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("S"), QString(), listed.arg(c.dir.path()));
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        QCOMPARE(c.ask.take().last(), QStringLiteral("Remove the picture.|Picture removed successfully."));
        QCOMPARE(stored(r).picture, QStringLiteral("./images/b.jpg"));
        QCOMPARE(QFileInfo::exists(QStringLiteral("images/a.jpg")), kept);
    }

    // Lengths count UTF-16 units, and -1 switches a limit off: "abcdef" with 6, -1, -1 is shown
    // whole although it is one paragraph of six.
    void a_text_is_cut_at_its_limit_or_its_paragraphs_limits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("longest_paragraph");
        QTest::addColumn<int>("most_paragraphs");
        QTest::addColumn<QString>("shown");
        const QString pair = QString::fromUtf8("\U0001F600");
        QTest::newRow("within all three") << "abc\ndef" << 10 << 3 << 2 << "abc\ndef";
        QTest::newRow("at the limit") << "abcdef" << 6 << -1 << -1 << "abcdef";
        QTest::newRow("beyond the limit") << "abcdef" << 4 << -1 << -1 << "abcd";
        // The second paragraph passes 3 characters, so the text ends inside it at "ab\nabc". The
        // short third paragraph is not shown either: what is shown is one unbroken beginning.
        QTest::newRow("a long paragraph before the limit") << "ab\nabcdef\nab" << 10 << 3 << -1 << "ab\nabc";
        // Four paragraphs of three characters: the CR LF pair counts as one end. Counted as two it
        // would make a fifth paragraph, over the limit of 4.
        QTest::newRow("CR and a paragraph separator end paragraphs")
            << QStringLiteral("abc\rabc\u2029abc\r\nabc") << 100 << 3 << 4 << QStringLiteral("abc\rabc\u2029abc\r\nabc");
        // The line separator stays inside its paragraph and counts as a character, so "ab" and the
        // separator fill the 3 allowed.
        QTest::newRow("a line separator does not") << QStringLiteral("ab\u2028ab") << 100 << 3 << -1 << QStringLiteral("ab\u2028");
        // The break before the first paragraph left out belongs to the rest: "a\nb" is shown and
        // "\nc" is not.
        QTest::newRow("more paragraphs than allowed") << "a\nb\nc" << 100 << -1 << 2 << "a\nb";
        QTest::newRow("CR LF ends one paragraph") << "a\r\nb\r\nc" << 100 << -1 << 2 << "a\r\nb";
        // The text is three units long, and a cut at 2 would fall between the halves of the pair.
        // It moves back to 1, so the shown part is one shorter than the limit.
        QTest::newRow("the limit inside a pair") << "a" + pair << 2 << -1 << -1 << "a";
        QTest::newRow("the paragraph inside a pair") << "ab" + pair + "\n" << 10 << 3 << -1 << "ab";
    }
    void a_text_is_cut_at_its_limit_or_its_paragraphs_limits()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(int, longest_paragraph);
        QFETCH(int, most_paragraphs);
        QFETCH(QString, shown);
        const text_parts parts = split_for_showing(text, limit, longest_paragraph, most_paragraphs);
        QCOMPARE(parts.shown, shown);
        // The two parts must join to exactly the original, since the rest is what gets written
        // back behind the shown beginning.
        QCOMPARE(parts.shown + parts.rest, text);
        QCOMPARE(not_shown_note(parts).isEmpty(), parts.rest.isEmpty());
    }

    void a_long_text_is_shown_whole_or_in_part_and_written_back_whole_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("shown");  // how much of it the widgets hold
        const QString words = QStringLiteral("we walked along the harbour and over the hills to the old lighthouse, "
                                             "where the wind came in from the sea\n");
        const QString short_line = QStringLiteral("a walk by the lake\n");
        const QString pair = QString::fromUtf8("\U0001F600");
        // Repeats the piece once more than the whole division gives, then trims. For "lake shore "
        // (11) and 600,000: 54,545 + 1 repeats make 600,006 characters, cut to 600,000.
        const auto sized = [](const QString& piece, qsizetype size) { return piece.repeated(size / piece.size() + 1).left(size); };
        const int entry = entry_shown_length;
        const int box = box_shown_length;
        const int paragraph = box_longest_paragraph;
        const int paragraphs = box_most_paragraphs;
        QTest::newRow("a travel diary") << "description" << sized(QStringLiteral("we walked over the hills ") + words, 36'000) << 36'000;
        QTest::newRow("2 MB description of words") << "description" << sized(words, box) << box;
        QTest::newRow("description of words beyond its limit") << "description" << sized(words, 5'000'000) << box;
        // The line is 19 characters with its newline. The final newline is chopped because it
        // would open one more, empty paragraph; what remains is 19 for each paragraph less 1, all
        // of it shown.
        QTest::newRow("short lines up to their limit") << "description" << short_line.repeated(paragraphs).chopped(1)
                                                      << paragraphs * 19 - 1;
        QTest::newRow("short lines beyond their limit") << "description" << short_line.repeated(2 * paragraphs)
                                                        << paragraphs * 19 - 1;
        QTest::newRow("200 KB description without a blank") << "description" << QString(200'000, u'y') << 200'000;
        QTest::newRow("a paragraph without a blank at its limit") << "description" << QString(paragraph, u'y') << paragraph;
        QTest::newRow("1 MB description without a blank") << "description" << QString(1'000'000, u'y') << paragraph;
        // "Start\n" takes 6 characters and is a paragraph of its own, so the limit is counted
        // afresh after it and the cut falls at 6 plus the limit.
        QTest::newRow("a paragraph of words beyond its limit") << "description"
                                                            << QStringLiteral("Start\n") + sized(QStringLiteral("lake shore "), 600'000)
                                                            << 6 + paragraph;
        QTest::newRow("64 KB title of words") << "title" << sized(QStringLiteral("lake shore "), entry) << entry;
        QTest::newRow("64 KB title without a blank") << "title" << QString(entry, u'x') << entry;
        QTest::newRow("10 MB title of words") << "title" << sized(QStringLiteral("lake shore "), 10'000'000) << entry;
        QTest::newRow("10 MB title without a blank") << "title" << QString(10'000'000, u'x') << entry;
        // A character outside the BMP is two UTF-16 units; a cut must not part them.
        QTest::newRow("a title cut inside a pair") << "title" << QString(entry - 1, u'a') + pair.repeated(10) << entry - 1;
        QTest::newRow("a description cut inside a pair") << "description" << sized(words, box - 1) + pair.repeated(10) << box - 1;
        QTest::newRow("a paragraph cut inside a pair") << "description" << QString(paragraph - 1, u'b') + pair.repeated(10)
                                                       << paragraph - 1;
    }
    // One record goes through the editor, a move, the viewer and an edit. The widgets may hold
    // only a beginning of the text, so each write has to put the part they do not hold back in
    // place.
    void a_long_text_is_shown_whole_or_in_part_and_written_back_whole()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, shown);
        editor_case c;
        const QString title = field == "title" ? text : QStringLiteral("Short");
        const QString content = field == "description" ? text : QStringLiteral("about it");
        const bool whole = shown == text.size();
        write_test_picture(QStringLiteral("images/a.jpg"), {40, 30});
        write_test_picture(QStringLiteral("images/b.jpg"), {40, 30});
        store::insert(QStringLiteral("01.05.2024"), title, content, QStringLiteral("./images/a.jpg, ./images/b.jpg"));
        const std::int64_t r = store::view().front().id;
        const QStringList as_written = raw_fields(r);

        // The widget holds the whole text, or the stated beginning and a line under it that
        // says how much it does not show.
        c.editor->show();
        c.click("button_list_records_admin");
        click_first_row(c.list());
        auto* box = c.find<QPlainTextEdit>("textbox_admin");
        QWidget* holder = field == "title" ? static_cast<QWidget*>(c.entry("entry_title_admin")) : box;
        const QString held = field == "title" ? c.text("entry_title_admin") : box->toPlainText();
        QVERIFY(held == text.left(shown));
        // The search entry shows the chosen title too, cut at the same length as the title entry.
        QCOMPARE(c.text("entry_search_admin").size(), field == "title" ? shown : title.size());
        const auto note_under = [](QWidget* widget) {
            return widget->findChild<QLabel*>(QStringLiteral("label_not_shown_") + widget->objectName());
        };
        // The label may not exist, hence the null check. isVisible() is true only when the window
        // is shown as well, which is why the editor is shown before the record is chosen.
        const auto says_not_shown = [&](QWidget* widget) { return note_under(widget) && note_under(widget)->isVisible(); };
        QCOMPARE(says_not_shown(holder), !whole);
        // The widget that holds the short text must show no such line, so a long title does not
        // mark the description, nor the reverse.
        QVERIFY(!says_not_shown(holder == box ? static_cast<QWidget*>(c.entry("entry_title_admin")) : box));
        if (!whole) {
            // %L1 writes the number with the locale's digit grouping, the form the label and its
            // accessible name must contain.
            const QString not_shown = QStringLiteral("%L1").arg(text.size() - shown);
            QVERIFY(note_under(holder)->text().contains(not_shown));
            QVERIFY(note_under(holder)->accessibleName().contains(not_shown));
            QVERIFY(holder->rect().contains(note_under(holder)->geometry()));
        }
        QCOMPARE(box->wordWrapMode() == QTextOption::WrapAnywhere, has_unbroken_run(box->toPlainText()));
        // Only the descriptions made without any blank need breaking inside a word. In title rows
        // the box holds "about it", so it keeps its normal wrapping.
        QCOMPARE(box->wordWrapMode() == QTextOption::WrapAnywhere, field == "description" && !text.contains(u' '));
        box->grab();  // laid out and painted

        // A move writes both back as they were read.
        {
            captured_output out(1);
            c.click("next_button");
        }
        QCOMPARE(c.ask.take().last(), QStringLiteral("Update status|The record has been argued"));
        QCOMPARE(raw_fields(r), as_written);

        // The viewer's description box holds as much, with the same line.
        viewer_hub hub;
        auto* viewer = new viewer_window({&c.root, &c.ask}, hub);
        auto* chooser = new record_chooser({&c.root, &c.ask}, hub, viewer);
        viewer->show();
        click_first_row(find<QListView>(chooser, "listbox_select"));
        const QString viewer_content = find<QPlainTextEdit>(viewer, "textbox_record")->toPlainText();
        if (field == "description") {
            QVERIFY(viewer_content == text.left(shown));
            QCOMPARE(says_not_shown(find<QPlainTextEdit>(viewer, "textbox_record")), !whole);
        } else {
            QCOMPARE(viewer_content, content);
        }
        QVERIFY(find<QLabel>(viewer, "label_title_record")->text().size() <= entry_shown_length);
        QCOMPARE(find<QLineEdit>(chooser, "entry_select")->text().size(), field == "title" ? shown : title.size());
        viewer->grab();
        // The chooser was built with the viewer's pointer, so it is deleted first. The hub is
        // declared before both and outlives them.
        delete chooser;
        delete viewer;

        // An edit goes where it was made; the part the widget was not given follows it.
        if (field == "title") {
            c.entry("entry_title_admin")->end(false);
            QTest::keyClick(c.entry("entry_title_admin"), '!');
        } else {
            box->moveCursor(QTextCursor::End);
            box->insertPlainText(QStringLiteral("!"));
        }
        c.click("button_update_image_admin");
        QCOMPARE(c.ask.take().last(), QStringLiteral("Update status|The record has been argued"));
        // The mark belongs where the cursor was, after the shown part and not after the whole
        // text: "abcdef" with 4 shown becomes "abcd!ef". When everything is shown this is simply
        // the end.
        const QString edited = QString(text).insert(shown, u'!');
        QVERIFY(stored(r).title == (field == "title" ? edited : title));
        QVERIFY(stored(r).content == (field == "description" ? edited : content));
    }

    void a_long_picture_list_survives_a_move()
    {
        editor_case c;
        picture_list paths;
        for (int i = 0; i < 1000; ++i)
            paths << QStringLiteral("./images/holiday-%1-at-the-lake-shore.jpg").arg(i, 4, 10, QChar(u'0'));
        const QString picture = stored_picture_text(paths);
        // Each path has 43 characters, so the thousand exceed 43,000. That is also beyond the
        // 32,767 characters a QLineEdit takes by default, which would cut the list in the entry
        // and lose pictures on the next move.
        QVERIFY(picture.size() > 40000);
        // Only the first two files exist; the other 998 are names in the list, which has to
        // survive all the same.
        write_test_picture(paths[0], {40, 30});
        write_test_picture(paths[1], {40, 30});
        store::insert(QStringLiteral("01.05.2024"), QStringLiteral("Lake"), QString(), picture);
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("Lake"));
        QCOMPARE(c.text("entry_images_admin"), picture);
        c.click("button_next_admin");
        QCOMPARE(c.counter(), QStringLiteral("2(1000)"));
        {
            captured_output out(1);
            c.click("before_button");
        }
        // The second picture was on show, and moving it one place forward swaps it with the first.
        // The other paths must keep their order.
        paths.swapItemsAt(0, 1);
        QCOMPARE(store::view().front().picture, stored_picture_text(paths));
        QCOMPARE(c.ask.take().last(), QStringLiteral("Update status|The record has been argued"));
    }

    // The last row builds its texts in SQL: the hex of zeroblob(8000) is 8000 pairs "00", each
    // replaced by the 7 characters of "shore" and CR LF, about 56,000 in all. The description
    // reaches about 2,080,000 the same way.
    void texts_nobody_edited_go_back_as_they_were_read_data()
    {
        // SQL for the date, title and description, as another program may have written them.
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        // QPlainTextEdit::toPlainText() returns a no-break space as an ordinary one, so a text
        // read back from the box would differ from the stored one although nobody touched it.
        QTest::newRow("no-break spaces") << "'01.05.2024'" << "'a' || char(160) || 'b'" << "'one' || char(160) || 'two'";
        // The box turns each kind of line end into a plain newline, so the original bytes can only
        // come from what was read, not from the widget.
        QTest::newRow("CR LF and CR") << "'01.05.2024'" << "'T'" << "'one' || char(13, 10) || 'two' || char(13) || 'three'";
        QTest::newRow("line and paragraph separators") << "'01.05.2024'" << "'T'" << "'one' || char(8232) || 'two' || char(8233) || 'three'";
        QTest::newRow("a NUL inside") << "'01.05.2024'" << "CAST(X'6265666F726500616674657200' AS TEXT)"
                                      << "CAST(X'6F6E650074776F' AS TEXT)";
        // Bytes that are not valid UTF-8 become replacement characters in a QString; encoding that
        // string again would not restore them.
        QTest::newRow("not UTF-8") << "CAST(X'30312E3035FF' AS TEXT)" << "CAST(X'41FF42' AS TEXT)" << "CAST(X'C3' AS TEXT)";
        // Here the type is at stake: a NULL written back as empty text would show in typeof().
        QTest::newRow("NULL, a number, a blob") << "NULL" << "42" << "X'0102'";
        QTest::newRow("empty description") << "'01.05.2024'" << "'T'" << "''";
        // Long enough to be shown whole only since boxes and entries lay out what is in view.
        QTest::newRow("long texts of CR LF lines, a NUL and a pair")
            << "'01.05.2024'" << "replace(hex(zeroblob(8000)), '00', 'shore' || char(13, 10)) || char(0) || char(128512)"
            << "replace(hex(zeroblob(260000)), '00', 'a walk' || char(13, 10)) || char(0) || char(128512)";
    }
    void texts_nobody_edited_go_back_as_they_were_read()
    {
        QFETCH(QString, date);
        QFETCH(QString, title);
        QFETCH(QString, content);
        editor_case c;
        write_test_picture(QStringLiteral("images/a.jpg"), {40, 30});
        write_test_picture(QStringLiteral("images/b.jpg"), {40, 30});
        const auto id = insert_raw(date, title, content, QStringLiteral("./images/a.jpg, ./images/b.jpg"));
        const QStringList before = raw_fields(id);
        c.click("button_list_records_admin");
        // Chosen by position, since these titles include a NUL and bytes that are no valid text to
        // search for.
        click_first_row(c.list());
        c.click("button_next_admin");
        {
            captured_output out(1);
            c.click("before_button");
        }
        QCOMPARE(c.ask.take().last(), QStringLiteral("Update status|The record has been argued"));
        QCOMPARE(stored(id).picture, QStringLiteral("./images/b.jpg, ./images/a.jpg"));
        QCOMPARE(raw_fields(id), before);

        // A removal writes the untouched texts back as they were too.
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        QCOMPARE(c.ask.take().last(), QStringLiteral("Remove the picture.|Picture removed successfully."));
        QCOMPARE(raw_fields(id), before);
    }

    // Here the text is edited, so the stored original cannot simply be kept. The no-break space
    // typed before "km" must still arrive as U+00A0, which toPlainText() would turn into a blank.
    void an_edited_description_keeps_every_character_the_box_holds()
    {
        editor_case c;
        const auto id = store_record(QStringLiteral("R"), {"a.jpg", "b.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        auto* box = c.find<QPlainTextEdit>("textbox_admin");
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, QStringLiteral(" 10\u00a0km"));
        captured_output out(1);
        c.click("next_button");
        QCOMPARE(stored(id).content, QStringLiteral("about R 10\u00a0km"));
    }

    // An update by id needs an id that names exactly one row. The other rows are listed for
    // reading, and trying to change one gives a box and leaves the table as it was.
    void rows_whose_id_is_not_an_integer_of_their_own_are_shown_but_not_written()
    {
        work_dir dir(work_dir::setup::with_pictures);
        QDir().mkpath(QStringLiteral("data"));
        QDir().mkpath(QStringLiteral("images"));
        {
            SQLite::Database db("data/kestrova.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // The id column has no type and no key, so it accepts 3.5, 'x', NULL and 7 twice. The
            // table is made before the store first reads it.
            db.exec("CREATE TABLE archive (id, date TEXT, title TEXT, content TEXT, picture TEXT)");
            db.exec("INSERT INTO archive VALUES (3.5, 'd', 'real', '', 'p'), ('x', 'd', 'text', '', 'p'), "
                    "(NULL, 'd', 'null', '', 'p'), (7, 'd', 'twice 1', '', 'p'), (7, 'd', 'twice 2', '', 'p'), "
                    "(9, 'd', 'fine', '', './images/a.jpg')");
        }
        QStringList writable;
        for (const archive_record& r : store::view())
            if (r.writable)
                writable << r.title;
        QCOMPARE(writable, QStringList{"fine"});

        QWidget root;
        scripted_dialogs ask;
        editor_window editor({&root, &ask});
        auto* list = find<QListView>(&editor, "listbox_list_record_admin");
        for (const QString& title : {QStringLiteral("real"), QStringLiteral("twice 1")}) {
            click_row(list, title);
            find<QLineEdit>(&editor, "entry_title_admin")->setText(QStringLiteral("changed"));
            find<QPushButton>(&editor, "button_update_image_admin")->click();
            QCOMPARE(ask.take(), QStringList{"Update status|This record's id is not a number of its own, so it is not changed here."});
        }
        click_row(list, QStringLiteral("fine"));
        find<QLineEdit>(&editor, "entry_title_admin")->setText(QStringLiteral("changed"));
        find<QPushButton>(&editor, "button_update_image_admin")->click();
        QCOMPARE(ask.take(), QStringList{"Update status|The record has been argued"});
        QStringList titles;
        for (const archive_record& r : store::view())
            titles << r.title;
        // Sorted because only the set of titles matters. "twice 1" and "twice 2" both unchanged
        // shows that no update ran for id 7, which would have hit two rows.
        titles.sort();
        QCOMPARE(titles, (QStringList{"changed", "null", "real", "text", "twice 1", "twice 2"}));
    }

    void a_huge_title_is_listed_short_and_chosen_whole()
    {
        editor_case c;
        // 5 + 1,048,576 characters, far beyond what a list row or the entry shows.
        const QString title = QStringLiteral("Lake ") + QString(1 << 20, u'x');
        store::insert(QStringLiteral("01.05.2024"), title, QStringLiteral("about the lake ").repeated(1000), QStringLiteral("./images/a.jpg"));
        c.click("button_list_records_admin");
        const QString row = c.list()->model()->index(0, 0).data().toString();
        QVERIFY(row.size() < 1000);
        QVERIFY(row.contains(QStringLiteral("Lake xxx")));
        // The row's text is shortened, so the choice must lead back to the record itself; taking
        // the title from the row would lose most of it.
        click_first_row(c.list());
        // The form holds the whole title; its entry shows the beginning.
        QCOMPARE(c.editor->selected_item_a()->title, title);
        QVERIFY(title.startsWith(c.text("entry_title_admin")));
        QVERIFY(c.text("entry_title_admin").startsWith(QStringLiteral("Lake xxx")));
    }

    // Standard output is replaced by a pipe nobody reads, so printing the picture list fails. The
    // move must report that on standard error and still save the new order.
    void a_closed_standard_output_does_not_stop_a_move()
    {
        editor_case c;
        const auto id = store_record(QStringLiteral("R"), {"a.jpg", "b.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        ::close(ends[0]);
        // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process.
        // Ignored, the write fails with an error the program can report.
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        // Flushed before the switch, so that test output still in the buffer goes to the real
        // standard output and not into the broken pipe.
        std::fflush(stdout);
        const int saved = ::dup(1);
        ::dup2(ends[1], 1);
        ::close(ends[1]);
        QString errors;
        {
            // Its own scope gives standard error back before the checks print anything; the text
            // is therefore copied out while the capture lives.
            captured_output err(2);
            c.click("next_button");
            errors = err.text();
        }
        ::dup2(saved, 1);
        ::close(saved);
        // Descriptor 1 and the signal handler are restored ahead of the checks, because a failing
        // check returns from the slot at once and would leave the later tests without output.
        std::signal(SIGPIPE, previous);
        QVERIFY2(errors.startsWith(QStringLiteral("kestrova: swap_next: cannot print the picture list")), qPrintable(errors));
        QCOMPARE(stored(id).picture, QStringLiteral("./images/b.jpg, ./images/a.jpg"));
        QCOMPARE(c.ask.take().last(), QStringLiteral("Update status|The record has been argued"));
    }

    void imports_get_the_usual_mode_and_free_names_keep_percent_signs()
    {
        work_dir dir;
        // With this mask a new file asked for as 0666 becomes 0640, the mode expected below. A
        // file left with a temporary file's 0600 would fail.
        const mode_t mask = ::umask(027);
        // Different colours make two different pictures, so the second import needs a name of its
        // own and cannot share the first one's file.
        write_test_picture(QStringLiteral("one.jpg"), {40, 30}, Qt::red);
        write_test_picture(QStringLiteral("two.jpg"), {40, 30}, Qt::blue);
        QDir().mkpath(QStringLiteral("a"));
        QDir().mkpath(QStringLiteral("b"));
        // %1 and %2 are the marks QString::arg() replaces. A free name built by passing this one
        // through arg() would come out altered instead of as "100%1 %2%_1.jpg".
        QFile::copy(QStringLiteral("one.jpg"), QStringLiteral("a/100%1 %2%.jpg"));
        QFile::copy(QStringLiteral("two.jpg"), QStringLiteral("b/100%1 %2%.jpg"));
        const QString first = import_picture(dir.path(QStringLiteral("a/100%1 %2%.jpg"))).path;
        const QString second = import_picture(dir.path(QStringLiteral("b/100%1 %2%.jpg"))).path;
        // Read before the mask is put back and compared only afterwards: the mask belongs to the
        // whole process, and a failing QCOMPARE would return with it still set.
        const mode_t mode = mode_of(first);
        ::umask(mask);
        QCOMPARE(first, QStringLiteral("./images/100%1 %2%.jpg"));
        QCOMPARE(second, QStringLiteral("./images/100%1 %2%_1.jpg"));
        QCOMPARE(mode, mode_t(0640));
        QCOMPARE(mode_of(second), mode_t(0640));
    }

    void the_same_picture_chosen_twice_is_one_file_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        // Qt aligns image lines to 32 bits, so 13 one-bit pixels leave 19 bits unused in each
        // line. Comparing whole lines would include those bits and could call equal pictures
        // different.
        QTest::newRow("1-bit PNG, 13 wide") << int(QImage::Format_Mono) << "dup.png";
        QTest::newRow("8-bit palette PNG") << int(QImage::Format_Indexed8) << "dup.png";
        QTest::newRow("JPEG") << int(QImage::Format_RGB32) << "dup.jpg";
    }
    // The same file is imported from two folders under one name. The second import must find the
    // stored picture equal and return its path, without adding a "_1" copy.
    void the_same_picture_chosen_twice_is_one_file()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        work_dir dir;
        QImage picture = test_picture({13, 7});
        picture = picture.convertToFormat(static_cast<QImage::Format>(format));
        QDir().mkpath(QStringLiteral("a"));
        QDir().mkpath(QStringLiteral("b"));
        QVERIFY(picture.save(QStringLiteral("a/") + name));
        QVERIFY(QFile::copy(QStringLiteral("a/") + name, QStringLiteral("b/") + name));
        QCOMPARE(import_picture(dir.path(QStringLiteral("a/") + name)).path, QStringLiteral("./images/") + name);
        QCOMPARE(import_picture(dir.path(QStringLiteral("b/") + name)).path, QStringLiteral("./images/") + name);
        QCOMPARE(images_folder_files(), QStringList{name});
    }
};

// The moc output is included after the class because Q_OBJECT stands in a .cpp file, whose
// generated code needs the class definition above it.
QTEST_MAIN(test_keeping)
#include "test_keeping.moc"
