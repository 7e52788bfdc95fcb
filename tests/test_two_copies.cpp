// Two copies of the program on one archive: a picture that one copy's editor holds is never
// deleted by the other, not even one that an import has just decided to reuse, and what a
// copy that is gone held stops counting. The second copy is this test program started again
// in a mode of its own.

#include "archive/picture_holds.h"
#include "archive/import_pipeline.h"
#include "archive/picture_import.h"
#include "store/archive_store.h"
#include "tests/testing/editor_case.h"
#include "tests/testing/records.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <future>
#include <iostream>
#include <string>

namespace {

const char* const copy_variable = "KESTROVA_SECOND_COPY";

// The second copy's prompts: the file dialog gets the picture it is given, every box goes to
// standard output.
class copy_dialogs final : public dialogs {
public:
    QString picture;
    void information(QWidget*, const QString& title, const QString& text) override
    {
        std::printf("box %s|%s\n", qPrintable(title), qPrintable(text));
        std::fflush(stdout);
    }
    bool question(QWidget*, const QString&, const QString&) override { return true; }
    int choose(QWidget*, const QString&, const QString&, const QStringList&) override { return 0; }
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return picture; }
    QStringList open_files(QWidget*, const QString&, const QString&, const QString&) override { return {picture}; }
};

// The second copy: imports the picture in its editor (once told to on standard input, when
// asked to wait), says so, and inserts a record with it under the title given when told to.
int run_second_copy(const QString& folder, const QString& picture, const QString& title, bool wait)
{
    QDir::setCurrent(folder);
    copy_dialogs ask;
    ask.picture = picture;
    QWidget root;
    editor_window editor({&root, &ask});
    std::string line;
    if (wait) {
        std::printf("ready\n");
        std::fflush(stdout);
        if (!std::getline(std::cin, line) || line != "import")
            return 2;
    }
    find<QPushButton>(&editor, "button_add_image_admin")->click();
    while (editor.importing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The import goes once the window has taken its pictures, and its own held list with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::printf("imported %s\n", qPrintable(find<QLineEdit>(&editor, "entry_images_admin")->text()));
    std::fflush(stdout);
    if (!std::getline(std::cin, line) || line != "insert")
        return 2;
    find<QLineEdit>(&editor, "entry_title_admin")->setText(title);
    find<QPushButton>(&editor, "button_insert_record_admin")->click();
    return 0;
}

class second_copy {
public:
    enum class start { at_once, when_told };
    // Started in the current folder, importing picture (by default images/p.png, the picture
    // record R lists) and storing it under title.
    explicit second_copy(const QString& picture = QStringLiteral("images/p.png"), const QString& title = QStringLiteral("B"),
                         start when = start::at_once)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(copy_variable), QDir::currentPath());
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(),
                      {QDir::current().absoluteFilePath(picture), title,
                       when == start::when_told ? QStringLiteral("wait") : QStringLiteral("go")});
    }
    ~second_copy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // The next line the copy printed: after its import, "imported" and the picture text.
    QString imported()
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(30000))
                return QString();
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    QProcess process;
};

QStringList held_files()
{
    return QDir(images_folder + u'/' + unfinished_imports_folder + QStringLiteral("/held")).entryList(QDir::Files);
}

// Whether someone holds the removal lock of the images folder right now.
bool removal_locked()
{
    const int fd = ::open("images", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// The list this process has published; none when it has written no file.
QString published_here()
{
    const QDir held(images_folder + u'/' + unfinished_imports_folder + QStringLiteral("/held"));
    const QStringList lists = held.entryList({QStringLiteral("*.paths")}, QDir::Files);
    if (lists.size() != 1)
        return QStringLiteral("%1 lists").arg(lists.size());
    QFile file(held.filePath(lists.first()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : file.errorString();
}

}  // namespace

class test_two_copies : public QObject {
    Q_OBJECT
private slots:
    void a_picture_the_other_copy_holds_is_kept_while_it_runs_data()
    {
        QTest::addColumn<bool>("other_copy_running");
        QTest::newRow("the other copy runs") << true;
        QTest::newRow("the other copy was killed") << false;
    }
    void a_picture_the_other_copy_holds_is_kept_while_it_runs()
    {
        QFETCH(bool, other_copy_running);
        editor_case c;
        const auto r = store_record(QStringLiteral("R"), {"p.png", "q.png"});

        second_copy b;
        QCOMPARE(b.imported(), QStringLiteral("imported ./images/p.png"));
        const qint64 b_pid = b.process.processId();
        QCOMPARE(held_files().size(), 2);  // its lock and its list
        if (!other_copy_running) {
            b.process.kill();
            QVERIFY(b.process.waitForFinished());
        }
        // A copy starting now sweeps only what belongs to copies that are gone.
        remove_interrupted_imports();
        QCOMPARE(held_files().size(), other_copy_running ? 2 : 0);
        QCOMPARE(read_picture_list(pictures_held_by_running_copies()).contains(QStringLiteral("./images/p.png")),
                 other_copy_running);

        // This copy removes p from R.
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/p.png"));
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        QCOMPARE(c.ask.take().last(), QStringLiteral("Remove the picture.|Picture removed successfully."));
        QCOMPARE(stored(r).picture, QStringLiteral("./images/q.png"));
        QCOMPARE(QFileInfo::exists(QStringLiteral("images/p.png")), other_copy_running);
        if (!other_copy_running)
            return;

        // The other copy stores its record: it lists a file that is there.
        b.process.write("insert\n");
        QVERIFY(b.process.waitForFinished(30000));
        QCOMPARE(b.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(b.process.exitCode(), 0);
        QVERIFY(QString::fromUtf8(b.process.readAll()).contains(QStringLiteral("box Insert status|The record has been saved successfully.")));
        QCOMPARE(store::view().front().title, QStringLiteral("B"));
        QCOMPARE(store::view().front().picture, QStringLiteral("./images/p.png"));
        QVERIFY(QFileInfo(QStringLiteral("images/p.png")).isFile());
        // A copy that ends takes its files with it; this copy's own stay while it holds R's.
        QCOMPARE(held_files().filter(QRegularExpression(QStringLiteral("^%1-").arg(b_pid))), QStringList());
        QCOMPARE(held_files().size(), 2);
    }

    // Copy B imports a picture from elsewhere whose pixels equal images/p.png, so its import
    // reuses that file; copy A removes p from its record before B's window has taken the
    // import's result. The import, run here without a window, stands for B at that moment.
    void a_picture_an_import_has_just_decided_to_reuse_is_kept()
    {
        editor_case c;
        const auto r = store_record(QStringLiteral("R"), {"p.png", "q.png"});
        QVERIFY(QFile::copy(QStringLiteral("images/p.png"), QStringLiteral("src/p.png")));

        import_pipeline b({QDir::current().absoluteFilePath(QStringLiteral("src/p.png"))}, QSizeF(100, 100), 1.0);
        std::promise<QString> decided;
        std::promise<void> go_on;
        // The import's writer waits here until the removal is done, whatever the test found.
        const auto release = qScopeGuard([&] { go_on.set_value(); });
        connect(&b, &import_pipeline::picture_done, &b, [&](const import_outcome& outcome) {
            decided.set_value(outcome.path);
            go_on.get_future().wait();
        }, Qt::DirectConnection);
        b.start();
        QCOMPARE(decided.get_future().get(), QStringLiteral("./images/p.png"));

        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        QCOMPARE(c.ask.take().last(), QStringLiteral("Remove the picture.|Picture removed successfully."));
        QCOMPARE(stored(r).picture, QStringLiteral("./images/q.png"));
        QVERIFY(QFileInfo(QStringLiteral("images/p.png")).isFile());
    }

    // Each name an import may write or reuse is claimed while the removal lock is held, so a
    // removal either deleted the file before (and the import then writes it anew) or sees it
    // held after.
    void an_import_claims_each_name_under_the_removal_lock()
    {
        editor_case c;
        store_record(QStringLiteral("R"), {"p.png"});
        QStringList claimed;
        QList<bool> locked, existed;
        const auto claim = [&](const QString& path) {
            claimed << path;
            locked << removal_locked();
            existed << QFileInfo::exists(path);
        };
        // A different picture under the taken name: p.png is claimed, then p_1.png written.
        const QString other = c.source(QStringLiteral("p.png"), {32, 32}, Qt::red);
        QCOMPARE(place_import(prepare_import(other), images_folder, claim), QStringLiteral("./images/p_1.png"));
        QCOMPARE(claimed, QStringList({QStringLiteral("./images/p.png"), QStringLiteral("./images/p_1.png")}));
        QCOMPARE(locked, QList<bool>({true, true}));
        QCOMPARE(existed, QList<bool>({true, false}));
        QVERIFY(!removal_locked());

        // A picture chosen from the images folder keeps its file, claimed the same way; one
        // removed meanwhile is refused rather than listed.
        claimed.clear();
        const prepared_picture kept = prepare_import(QStringLiteral("images/p.png"));
        QCOMPARE(place_import(kept, images_folder, claim), QStringLiteral("./images/p.png"));
        QCOMPARE(claimed, QStringList{QStringLiteral("./images/p.png")});
        QVERIFY(QFile::remove(QStringLiteral("images/p.png")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, place_import(kept, images_folder, claim));
    }

    // Another copy holds the removal lock (here flock(1) on the images folder, as a copy
    // does while it decides): the record is written at once and the window answers while the
    // file's removal waits. A lock freed within the wait lets the file go to the trash; one held
    // past it keeps the file, and a box says why. Either way the undo brings the picture back.
    void a_removal_waits_a_bounded_time_for_another_copy_data()
    {
        QTest::addColumn<bool>("freed_in_time");
        QTest::newRow("freed during the wait") << true;
        QTest::newRow("held past the wait") << false;
    }
    void a_removal_waits_a_bounded_time_for_another_copy()
    {
        QFETCH(bool, freed_in_time);
        editor_case c;
        const auto r = store_record(QStringLiteral("R"), {"p.png", "q.png"});
        const QByteArray p_bytes = [] {
            QFile file(QStringLiteral("images/p.png"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QProcess holder;
        holder.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("images"), QStringLiteral("cat")});
        QVERIFY(holder.waitForStarted());
        const auto stop_holder = qScopeGuard([&] {
            holder.closeWriteChannel();
            holder.waitForFinished();
        });
        QTRY_VERIFY(removal_locked());

        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        QCOMPARE(c.ask.take(), QStringList({QStringLiteral("?Remove the picture.|Are you sure?"),
                                            QStringLiteral("Remove the picture.|Picture removed successfully.")}));
        QCOMPARE(stored(r).picture, QStringLiteral("./images/q.png"));
        QVERIFY(QFileInfo(QStringLiteral("images/p.png")).isFile());
        // The window answers while the removal waits: the list is filled again on a click.
        c.click("button_list_records_admin");
        QCOMPARE(c.list()->model()->rowCount(), 1);

        if (freed_in_time) {
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished());
            QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("images/p.png")));
            QCOMPARE(c.ask.take(), QStringList());
        } else {
            QStringList boxes;
            QTRY_VERIFY_WITH_TIMEOUT((boxes += c.ask.take(), !boxes.isEmpty()), 4 * editor_window::removal_wait_ms);
            QCOMPARE(boxes, QStringList{QStringLiteral("Remove the picture.|The picture's file was kept: another copy of "
                                                       "Kestrova is busy with the pictures.")});
            QVERIFY(QFileInfo(QStringLiteral("images/p.png")).isFile());
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished());
        }

        c.editor->undo_admin();
        QCOMPARE(stored(r).picture, QStringLiteral("./images/p.png, ./images/q.png"));
        QFile back(QStringLiteral("images/p.png"));
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), p_bytes);
    }

    // Two copies import a picture of the same name, each from a folder of its own, both let go
    // at the same moment: two files, each record listing its own, each file holding exactly
    // the bytes its import made.
    void two_copies_importing_one_name_at_once_keep_both_pictures()
    {
        work_dir dir;
        const QString red = dir.path(QStringLiteral("src/a/x.png"));
        const QString blue = dir.path(QStringLiteral("src/b/x.png"));
        QDir().mkpath(QStringLiteral("src/a"));
        QDir().mkpath(QStringLiteral("src/b"));
        write_test_picture(red, {640, 480}, Qt::red);
        write_test_picture(blue, {480, 640}, Qt::blue);
        const QMap<QString, QByteArray> made{{QStringLiteral("A"), prepare_import(red).bytes},
                                             {QStringLiteral("B"), prepare_import(blue).bytes}};
        QVERIFY(made[QStringLiteral("A")] != made[QStringLiteral("B")]);

        second_copy a(red, QStringLiteral("A"), second_copy::start::when_told);
        second_copy b(blue, QStringLiteral("B"), second_copy::start::when_told);
        QCOMPARE(a.imported(), QStringLiteral("ready"));
        QCOMPARE(b.imported(), QStringLiteral("ready"));
        a.process.write("import\n");
        b.process.write("import\n");
        QVERIFY(a.process.waitForBytesWritten() && b.process.waitForBytesWritten());
        const QString a_imported = a.imported();
        const QString b_imported = b.imported();
        QCOMPARE(QSet<QString>({a_imported, b_imported}),
                 QSet<QString>({QStringLiteral("imported ./images/x.png"), QStringLiteral("imported ./images/x_1.png")}));
        for (second_copy* copy : {&a, &b}) {
            copy->process.write("insert\n");
            QVERIFY(copy->process.waitForFinished(30000));
            QCOMPARE(copy->process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(copy->process.exitCode(), 0);
        }

        QMap<QString, QString> listed;
        for (const archive_record& r : store::view())
            listed[r.title] = r.picture;
        QCOMPARE(listed.keys(), (QStringList{"A", "B"}));
        QCOMPARE(QStringLiteral("imported ") + listed[QStringLiteral("A")], a_imported);
        QCOMPARE(QStringLiteral("imported ") + listed[QStringLiteral("B")], b_imported);
        for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
            QFile file(it.value());
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(it.value()));
            QVERIFY2(file.readAll() == made[it.key()], qPrintable(it.key() + QStringLiteral(": another picture in ") + it.value()));
        }
        QCOMPARE(images_folder_files(), (QStringList{"x.png", "x_1.png"}));
    }

    // What another copy reads of this one.
    void this_copy_publishes_what_its_editors_hold()
    {
        editor_case c;
        store_record(QStringLiteral("R"), {"p.png", "q.png"});
        QCOMPARE(held_files(), QStringList());  // nothing held, nothing written
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        QCOMPARE(published_here(), QStringLiteral("./images/p.png, ./images/q.png"));
        c.import(c.source(QStringLiteral("n.png")));
        QCOMPARE(published_here(), QStringLiteral("./images/n.png, ./images/n.png, ./images/p.png, ./images/q.png"));
        c.click("button_clear_entry_admin");
        QCOMPARE(published_here(), QStringLiteral("./images/n.png"));
        c.type("entry_title_admin", QStringLiteral("N"));
        c.click("button_insert_record_admin");
        QCOMPARE(published_here(), QString());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (const QByteArray folder = qgetenv(copy_variable); !folder.isEmpty())
        return run_second_copy(QString::fromLocal8Bit(folder), app.arguments().value(1), app.arguments().value(2),
                               app.arguments().value(3) == QStringLiteral("wait"));
    test_two_copies tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_two_copies.moc"
