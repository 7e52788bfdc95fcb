// The ways out of the archive as the windows offer them: the viewer's Ctrl+E and menu, the
// editor's record-list menu, the export dialog through the seam, and the box that says how it went.
#include "tests/testing/editor_case.h"
#include "tests/testing/records.h"
#include "ui/export_task.h"
#include "ui/ways_out.h"
#include "viewer/viewer_window.h"

#include "ui/picture_label.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Picks the entry of the menu that opens next, as a person does with the keys.
void pick_from_next_menu(const QString& entry)
{
    // Call this before the request that opens the menu. The timer fires when the event loop next
    // runs, and by then the menu is the active popup.
    QTimer::singleShot(0, [entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Ends the whole run: with no menu there is nothing to pick from, and the steps that
        // follow would wait for an export that never began.
        if (!menu)
            qFatal("no menu opened");
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                QVERIFY2(action->isEnabled(), qPrintable(entry));
                // Return triggers the active entry, so it has to be made active first.
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        // Closed before QFAIL, which returns at once and would leave the menu open.
        menu->close();
        QFAIL(qPrintable(QStringLiteral("the menu has no \"%1\"").arg(entry)));
    });
}

// The export the window started, once it has said how it went.
void wait_for_export(QWidget* window)
{
    // Finished tasks can still be children of the window after an earlier export, so those are
    // passed over. If several were running, the last one found would be waited for.
    export_task* task = nullptr;
    for (export_task* started : window->findChildren<export_task*>())
        if (!started->done())
            task = started;
    // Call this right after starting the export. A task that is already done is not picked up, and
    // this check then fails.
    QVERIFY(task);
    QSignalSpy done(task, &export_task::finished);
    // wait() keeps the event loop running and returns as soon as the signal comes. The 60 seconds
    // are just the upper limit.
    QVERIFY(done.wait(60000));
}

}  // namespace

// The dialogs are scripted: a test queues the answer first, then triggers the action, then
// compares what was asked through take(), which also empties the list for the next step.
class test_ways_out : public QObject {
    Q_OBJECT

private slots:
    void the_viewer_exports_the_record_on_show_with_ctrl_e()
    {
        work_dir dir;
        QWidget root;
        scripted_dialogs ask;
        viewer_hub hub;
        auto* viewer = new viewer_window({&root, &ask}, hub);
        viewer->show();
        // Waits until the window is on screen before keys are sent to it.
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        // Before a record is chosen there is nothing to export: nothing is asked.
        QTest::keyClick(viewer, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(ask.take(), QStringList());

        store_record(QStringLiteral("Lake"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
        viewer->show_record(stored(1));
        QDir().mkdir(QStringLiteral("out"));
        // An empty answer stands for a cancelled dialog: the question is asked, but no export task
        // may come of it.
        ask.export_choices.push_back(std::nullopt);
        QTest::keyClick(viewer, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(ask.take(), QStringList({QStringLiteral("export:Export record|") + export_start_folder()}));
        QVERIFY(viewer->findChildren<export_task*>().isEmpty());

        // With these options b.png comes out as "02 b.jpg". The empty options in the editor's test
        // keep the PNG, as "01 o.png".
        ask.export_choices.push_back(export_choice{QStringLiteral("out"), {1280, true}});
        QTest::keyClick(viewer, Qt::Key_E, Qt::ControlModifier);
        wait_for_export(viewer);
        QCOMPARE(ask.take(), QStringList({QStringLiteral("export:Export record|") + export_start_folder(),
                                          QStringLiteral("Export record|Exported to out/Lake")}));
        QVERIFY(QFile::exists(QStringLiteral("out/Lake/02 b.jpg")));
        // Deleted by hand because locals go in reverse order: hub would be destroyed first, while
        // the viewer that was given it still existed.
        delete viewer;
    }

    void a_failed_export_is_said_with_its_reason()
    {
        work_dir dir;
        QWidget root;
        scripted_dialogs ask;
        viewer_hub hub;
        auto* viewer = new viewer_window({&root, &ask}, hub);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        store_record(QStringLiteral("Lake"), {QStringLiteral("a.png")});
        viewer->show_record(stored(1));
        ask.export_choices.push_back(export_choice{QStringLiteral("no such folder"), {}});
        // Set up before the export begins, since the reason is expected on standard error as well
        // as in the box.
        captured_output errors(2);
        QTest::keyClick(viewer, Qt::Key_E, Qt::ControlModifier);
        wait_for_export(viewer);
        const QStringList asked = ask.take();
        // The export dialog and then the box with the result. The size is checked first so that
        // asked[1] below exists.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1], QStringLiteral("Export record|Nothing was exported: Cannot open the folder no such folder: "
                                          "No such file or directory"));
        QVERIFY(errors.text().contains(QLatin1String("No such file or directory")));
        delete viewer;
    }

    void the_viewer_copies_the_picture_shown_as_picture_and_file()
    {
        work_dir dir;
        QWidget root;
        scripted_dialogs ask;
        viewer_hub hub;
        auto* viewer = new viewer_window({&root, &ask}, hub);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        store_record(QStringLiteral("Lake"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
        viewer->show_record(stored(1));
        // Waits for the first picture to be ready before stepping on, and the same again after the
        // step, so that the copy is taken from the second picture and not from one still loading.
        settled(find<picture_label>(viewer, "image_label_select"));
        QTest::keyClick(viewer, Qt::Key_Right);
        settled(find<picture_label>(viewer, "image_label_select"));
        // Emptied first, so that what is found afterwards can only have come from this Ctrl+C.
        QApplication::clipboard()->clear();
        QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        QVERIFY(copied);
        // The clipboard must carry an absolute file URL, because another program does not share
        // this working directory.
        QCOMPARE(copied->urls(), QList<QUrl>({QUrl::fromLocalFile(dir.path(QStringLiteral("images/b.png")))}));
        QVERIFY(copied->hasImage());
        QVERIFY(!qvariant_cast<QImage>(copied->imageData()).isNull());
        delete viewer;
    }

    void the_editor_menu_makes_a_photo_book_and_prints_the_record()
    {
        // The test reads the PDFs back with pdftotext, so without that tool it is skipped and not
        // failed.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils is not installed (scripts/install-deps)");
        editor_case c;
        // The ampersand is there on purpose: it has a special meaning in HTML and in Qt's menu
        // texts, and must still reach the printed page as it is.
        store_record(QStringLiteral("Lake & hills"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("Lake & hills"));
        // The name is given without an ending, and the result is expected as book.pdf.
        c.ask.saved_files.push_back(c.dir.path(QStringLiteral("book")));
        // The pick is set up before the signal below opens the menu; the other way round, nothing
        // would answer it.
        pick_from_next_menu(QStringLiteral("Photo book (PDF)…"));
        emit c.list()->customContextMenuRequested(QPoint(4, 4));
        wait_for_export(c.editor);
        QCOMPARE(c.ask.take().last(), QStringLiteral("Photo book (PDF)|Exported to ") + c.dir.path(QStringLiteral("book.pdf")));

        c.ask.print_files.push_back(c.dir.path(QStringLiteral("printed.pdf")));
        pick_from_next_menu(QStringLiteral("Print record…"));
        emit c.list()->customContextMenuRequested(QPoint(4, 4));
        wait_for_export(c.editor);
        QCOMPARE(c.ask.take(), QStringList({QStringLiteral("print:Print record"),
                                            QStringLiteral("Print record|Exported to ") + c.dir.path(QStringLiteral("printed.pdf"))}));
        // The printed pages are the book's.
        for (const QString& pdf : {QStringLiteral("book.pdf"), QStringLiteral("printed.pdf")}) {
            QProcess text;
            // The dash makes pdftotext write to standard output, where the test reads it.
            text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
            QVERIFY(text.waitForFinished());
            QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(QLatin1String("Lake & hills")));
        }
        // A cancelled print dialog prints nothing.
        c.ask.print_files.push_back(QString());
        pick_from_next_menu(QStringLiteral("Print record…"));
        emit c.list()->customContextMenuRequested(QPoint(4, 4));
        // Just the question was recorded, with no box about a result, and the loop below makes
        // sure that no task was left running.
        QCOMPARE(c.ask.take(), QStringList({QStringLiteral("print:Print record")}));
        for (const export_task* task : c.editor->findChildren<export_task*>())
            QVERIFY(task->done());
    }

    void the_editor_menu_exports_the_chosen_record_and_the_archive()
    {
        editor_case c;
        // The dates decide the order on the archive's page, so the older record is stored first to
        // show that the order of storing does not.
        store_record(QStringLiteral("Older"), {QStringLiteral("o.png")}, QStringLiteral("01.01.2023"));
        store_record(QStringLiteral("Newer"), {QStringLiteral("n.png"), QStringLiteral("m.png")}, QStringLiteral("01.01.2024"));
        c.click("button_list_records_admin");
        QDir().mkdir(QStringLiteral("out"));

        c.choose(QStringLiteral("Older"));
        // The answer names the parent folder. The export makes a folder inside it called after the
        // record, here out/Older.
        c.ask.export_choices.push_back(export_choice{QStringLiteral("out"), {}});
        pick_from_next_menu(QStringLiteral("Export record…"));
        emit c.list()->customContextMenuRequested(QPoint(4, 4));
        wait_for_export(c.editor);
        QCOMPARE(c.ask.take().last(), QStringLiteral("Export record|Exported to out/Older"));
        QVERIFY(QFile::exists(QStringLiteral("out/Older/01 o.png")));

        // "Older" is still the chosen record, yet this entry must export them all, which the check
        // for a picture of "Newer" shows.
        c.ask.export_choices.push_back(export_choice{QStringLiteral("out"), {}});
        pick_from_next_menu(QStringLiteral("Export the archive…"));
        emit c.list()->customContextMenuRequested(QPoint(4, 4));
        wait_for_export(c.editor);
        QCOMPARE(c.ask.take().last(), QStringLiteral("Export the archive|Exported to out/Kestrova archive"));
        // m.png is the second picture of its record, so its name begins with 02.
        QVERIFY(QFile::exists(QStringLiteral("out/Kestrova archive/Newer/02 m.png")));
        QFile top(QStringLiteral("out/Kestrova archive/index.html"));
        QVERIFY(top.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(top.readAll());
        // Newest first, each with its first picture.
        QVERIFY(page.indexOf(QLatin1String("Newer/index.html")) < page.indexOf(QLatin1String("Older/index.html")));
        QVERIFY(page.contains(QLatin1String("src=\"Newer/thumbnails/01.jpg\"")));
    }
};

QTEST_MAIN(test_ways_out)
#include "test_ways_out.moc"
