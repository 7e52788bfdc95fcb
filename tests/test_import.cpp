// Importing several pictures at once: chosen together or dropped, decoded and encoded on
// workers while the window answers, cancelled midway, and the metadata they carry.

#include "archive/import_pipeline.h"
#include "archive/picture_import.h"
#include "archive/picture_metadata.h"
#include "pictures/embedded_thumbnail.h"
#include "pictures/picture_loading.h"
#include "pictures/upright_decode.h"
#include "tests/testing/bad_pictures.h"
#include "tests/testing/editor_case.h"
#include "tests/testing/generated_pictures.h"
#include "tests/testing/records.h"
#include "ui/appearance.h"
#include "ui/picture_label.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QUrl>

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString filters = QStringLiteral("all files (*.*);;jpeg files (*.jpg);;png files (*.png)");
// The line that the scripted ask records for a file dialog: kind and title, start folder and
// filters, parted by bars. It is built from the constant above, which must stay defined first, as
// constants of one file are initialised in order.
const QString file_dialog = QStringLiteral("files:Select a file|./images|") + filters;
// What the search field shows after the editor has refreshed itself. The tests type something else
// there first and take the return of this text as the sign of a refresh.
const QString search_words = QStringLiteral("Search by the title or date");

// The files still lying in the folder for imports under way; an import that ended in whatever
// manner must leave none. A folder that does not exist gives an empty list as well.
QStringList unfinished_imports()
{
    return QDir(images_folder + u'/' + unfinished_imports_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Empty parts are skipped, so the line break after the last message adds no entry and the size is
// the number of messages.
QStringList lines_of(const QString& text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// A picture of two halves, red on the left and blue on the right, so that its orientation shows.
QImage two_halves(QSize size)
{
    // The whole picture is filled blue first and the left half painted over: at a width of 60,
    // columns 0 to 29 are red and 30 to 59 blue.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            picture.setPixelColor(x, y, Qt::red);
    return picture;
}

// JPEG does not keep colours exactly, so each channel may be off by up to 39. Red and blue are 255
// apart in two channels and cannot be mistaken for each other.
bool near(QColor seen, QColor wanted)
{
    return std::abs(seen.red() - wanted.red()) < 40 && std::abs(seen.green() - wanted.green()) < 40 &&
           std::abs(seen.blue() - wanted.blue()) < 40;
}

// readMetadata has to run before the Exif, XMP or IPTC data is looked at, as opening the file
// alone does not fill them. Exiv2 throws if the file cannot be opened.
std::unique_ptr<Exiv2::Image> metadata_of(const QString& path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    return image;
}

QString exif_text(Exiv2::Image& image, const char* key)
{
    // findKey looks without changing anything, whereas the index operator would add a missing tag.
    // An absent tag gives an empty string.
    const auto found = image.exifData().findKey(Exiv2::ExifKey(key));
    return found == image.exifData().end() ? QString() : QString::fromStdString(found->toString());
}

QByteArray colour_profile_of(Exiv2::Image& image)
{
    if (!image.iccProfileDefined())
        return {};
    // The constructor with a length copies the bytes, so the result does not depend on the image
    // staying alive.
    return QByteArray(reinterpret_cast<const char*>(image.iccProfile()->pData_), image.iccProfile()->size_);
}

// Sends the two events of a drag in their order. Whether the drag was accepted is read between
// them, and the drop follows even after a refusal, so the drop handler has to cope with unsuitable
// addresses on its own.
void send_drop(QWidget* target, const QList<QUrl>& urls, bool& accepted)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    accepted = enter.isAccepted();
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

}  // namespace

class test_import : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so all of them read pictures under the same
    // settings.
    void initTestCase() { configure_picture_reading(); }

    // Each row gives the paths refused, how many pictures were chosen, the heading and the lines
    // under it. The lines name a file without its folder.
    void progress_and_refusal_texts_data()
    {
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one of three") << QStringList{"/home/me/card/broken.jpg"} << 3
                                      << "1 of 3 pictures could not be imported:"
                                      << QStringList{"broken.jpg: not a picture"};
        // With a single picture chosen the heading has no count.
        QTest::newRow("one chosen alone") << QStringList{"/home/me/card/broken.jpg"} << 1
                                          << "The picture could not be imported:"
                                          << QStringList{"broken.jpg: not a picture"};
        // A comma and a space also part the pictures in the editor's text, so a name that holds
        // them must come through whole. The second name has no folder to strip.
        QTest::newRow("a name with a comma") << QStringList{"/a/b/sea, sun.jpg", "c.png"} << 2
                                             << "2 of 2 pictures could not be imported:"
                                             << QStringList{"sea, sun.jpg: not a picture", "c.png: not a picture"};
        // Every one is named, none cut to a count.
        QStringList twelve, twelve_lines;
        for (int i = 1; i <= 12; ++i) {
            twelve << QStringLiteral("/card/IMG_%1.JPG").arg(i);
            twelve_lines << QStringLiteral("IMG_%1.JPG: not a picture").arg(i);
        }
        QTest::newRow("twelve of two hundred") << twelve << 200 << "12 of 200 pictures could not be imported:"
                                               << twelve_lines;
    }
    void progress_and_refusal_texts()
    {
        QFETCH(QStringList, failed);
        QFETCH(int, chosen);
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(import_refusal_text(failed.size(), chosen), text);
        // The two lists belong together by index, so there must be one reason for each refused
        // path.
        QCOMPARE(refusal_lines(failed, QStringList(failed.size(), QStringLiteral("not a picture"))), lines);
        // The first number counts the pictures already done and the text names the one being
        // worked on: 11 done reads as 12 of 200, and 0 done as 1.
        QCOMPARE(import_progress_text(11, 200), QStringLiteral("Importing 12 of 200"));
        QCOMPARE(import_progress_text(0, chosen), QStringLiteral("Importing 1 of %1").arg(chosen));
        QCOMPARE(import_progress_text(chosen - 1, chosen), QStringLiteral("Importing %1 of %1").arg(chosen));
        // Once every picture is done the text stays on the last.
        QCOMPARE(import_progress_text(chosen, chosen), QStringLiteral("Importing %1 of %1").arg(chosen));
    }

    // The kinds are looked up among the files made in the test. The reasons are parts of the lines
    // on the error output, in the order in which the files were chosen.
    void several_files_in_one_choice_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("reasons");
        // The clashing file has a name already in use but other content, so it is stored as
        // beach_1.jpg. The duplicate resolves to the dup.jpg already stored, and no second file is
        // made for it.
        QTest::newRow("a name clash, a broken file, a duplicate")
            << QStringList{"clash", "broken", "duplicate"} << QStringList{"./images/beach_1.jpg", "./images/dup.jpg"}
            << "1 of 3 pictures could not be imported:\nnotes.jpg: not a picture"
            << QStringList{"notes.jpg as a picture"};
        // The summary follows the order of the choice, so the huge picture is named before the
        // text file here, and the other way round in the next row.
        QTest::newRow("every kind, two failing")
            << QStringList{"clash", "too large", "duplicate", "broken", "new"}
            << QStringList{"./images/beach_1.jpg", "./images/dup.jpg", "./images/new.png"}
            << "2 of 5 pictures could not be imported:\nhuge.png: larger than 268 megapixels\nnotes.jpg: not a picture"
            << QStringList{"too large to decode (over 1024 MB)", "notes.jpg as a picture"};
        QTest::newRow("all failing")
            << QStringList{"broken", "too large"} << QStringList()
            << "2 of 2 pictures could not be imported:\nnotes.jpg: not a picture\nhuge.png: larger than 268 megapixels"
            << QStringList{"notes.jpg as a picture", "too large to decode"};
        // A refused file chosen alone is said in a box too, no longer only on the error output.
        QTest::newRow("one broken file alone")
            << QStringList{"broken"} << QStringList() << "The picture could not be imported:\nnotes.jpg: not a picture"
            << QStringList{"notes.jpg as a picture"};
        QTest::newRow("one file, as before") << QStringList{"new"} << QStringList{"./images/new.png"} << QString()
                                             << QStringList();
    }
    // Imports two pictures singly, then chooses a mix of files at once, and checks each place
    // where the result shows: the boxes, the error output, the inventory, the form and the folder.
    void several_files_in_one_choice()
    {
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, stored);
        QFETCH(QString, summary);
        QFETCH(QStringList, reasons);
        editor_case c;
        // These two come first so that the later choice has a name to clash with and a picture to
        // duplicate.
        c.import(c.source(QStringLiteral("beach.jpg"), {320, 240}, Qt::blue));
        c.import(c.source(QStringLiteral("dup.jpg"), {200, 300}, Qt::green));
        QDir().mkpath(QStringLiteral("src/bad"));
        QDir().mkpath(QStringLiteral("src/other"));
        const bad_picture_files bad = write_bad_pictures(c.dir.path(QStringLiteral("src/bad")));
        const QMap<QString, QString> files{
            {"clash", c.source(QStringLiteral("other/beach.jpg"), {320, 240}, Qt::red)},
            {"duplicate", c.dir.path(QStringLiteral("src/dup.jpg"))},
            {"broken", bad.text_as_jpeg},
            {"too large", bad.huge_png_header},
            {"new", c.source(QStringLiteral("new.png"), {300, 200}, Qt::yellow)},
        };
        QStringList chosen;
        for (const QString& kind : kinds)
            chosen << files[kind];
        // What the form shows now, to compare with when nothing can be imported and all of it has
        // to stay.
        const picture_list inventory_before = c.editor->inventory();
        const QString entry_before = c.text("entry_images_admin");
        const QString shown_before = c.text("entry_image_admin");
        // A mark: a refresh of the editor replaces it with the search words, and without a refresh
        // it stays.
        c.entry("entry_search_admin")->setText(QStringLiteral("typed"));
        c.ask.take();

        // Catches what is written to file descriptor 2 from here on, so the two imports above are
        // not part of it.
        captured_output err(2);
        c.import_all(chosen);

        // However many files are refused, there is one box at most after the file dialog, and none
        // when all went well.
        QStringList asked{file_dialog};
        if (!summary.isEmpty())
            asked << QStringLiteral("Add image|") + summary;
        QCOMPARE(c.ask.take(), asked);
        const QStringList lines = lines_of(err.text());
        // Checked before the loop, which reads the reasons by the index of the line.
        QCOMPARE(lines.size(), reasons.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY2(lines[i].startsWith(QStringLiteral("kestrova: add_image: ")), qPrintable(lines[i]));
            QVERIFY2(lines[i].contains(reasons[i]), qPrintable(lines[i]));
        }
        // The inventory grows at its end, in the order of the choice, with refused files left out.
        QCOMPARE(c.editor->inventory(), inventory_before + stored);
        // The text field runs the other way, newest first: storing beach_1.jpg and then dup.jpg
        // puts dup.jpg in front, then beach_1.jpg, then what stood there before. With nothing
        // stored only the old text is left.
        QStringList newest_first = stored;
        std::reverse(newest_first.begin(), newest_first.end());
        QCOMPARE(c.text("entry_images_admin"), (newest_first + QStringList{entry_before}).join(QStringLiteral(", ")));
        // The picture on show is the last one stored, or the earlier one if none was.
        QCOMPARE(c.text("entry_image_admin"), stored.isEmpty() ? shown_before : stored.last());
        QCOMPARE(c.picture()->shown_path(), stored.isEmpty() ? shown_before : stored.last());
        // Refreshed once at the end, unless nothing could be imported (as a failed import).
        QCOMPARE(c.text("entry_search_admin"), stored.isEmpty() ? QStringLiteral("typed") : search_words);

        // The duplicate adds no file, so a name already in the list is not added again.
        QStringList expected_files{"beach.jpg", "dup.jpg"};
        for (const QString& path : stored)
            if (!expected_files.contains(QFileInfo(path).fileName()))
                expected_files << QFileInfo(path).fileName();
        expected_files.sort();
        QCOMPARE(images_folder_files(), expected_files);
        for (const QString& name : expected_files)
            QVERIFY2(!QImage(QStringLiteral("images/") + name).isNull(), qPrintable(name));
        // beach_1.jpg must exist exactly when the row expects it; in the other rows the name must
        // not have been used up.
        QCOMPARE(QImage(QStringLiteral("images/beach_1.jpg")).isNull(), !stored.contains("./images/beach_1.jpg"));
        QCOMPARE(unfinished_imports(), QStringList());
    }

    void dropped_files_are_imported_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("stored");
        // One local file is enough for the drag to be accepted. The web address and the folder
        // among the files are passed over without a word.
        QTest::newRow("two files, a web address and a folder")
            << QStringList{"src/a.jpg", "https://example.invalid/c.jpg", "src", "src/b.png"} << true
            << QStringList{"./images/a.jpg", "./images/b.png"};
        QTest::newRow("a web address alone") << QStringList{"https://example.invalid/c.jpg"} << false << QStringList();
    }
    void dropped_files_are_imported()
    {
        QFETCH(QStringList, dropped);
        QFETCH(bool, accepted);
        QFETCH(QStringList, stored);
        editor_case c;
        c.source(QStringLiteral("a.jpg"), {640, 480}, Qt::red);
        c.source(QStringLiteral("b.png"), {300, 400}, Qt::green);
        QList<QUrl> urls;
        // Web addresses stay as they are, and the other items become local file addresses inside
        // the test's own folder.
        for (const QString& item : dropped)
            urls << (item.startsWith(QStringLiteral("https:")) ? QUrl(item) : QUrl::fromLocalFile(c.dir.path(item)));

        bool entered = false;
        send_drop(c.find<picture_label>("image_label_admin"), urls, entered);
        c.wait_for_import();

        QCOMPARE(entered, accepted);
        QCOMPARE(c.editor->inventory(), stored);
        QCOMPARE(c.text("entry_image_admin"), stored.isEmpty() ? QString() : stored.last());
        if (!stored.isEmpty())
            QCOMPARE(c.picture()->shown_path(), stored.last());
        QCOMPARE(c.ask.take(), QStringList());  // no file dialog, no box
        QCOMPARE(images_folder_files().size(), stored.size());
    }

    // Cancels at a fixed point, right after the third of twelve pictures has been written. Those
    // three must be whole and listed, and nothing of the other nine may be left.
    void a_cancelled_import_keeps_what_was_written_and_nothing_else()
    {
        editor_case c;
        QStringList chosen;
        // Each picture has a hue of its own, 0 to 330 in steps of 30, so none is taken for a
        // duplicate of another. The numbers have two digits, so that sorting by name gives the
        // order of the choice.
        for (int i = 0; i < 12; ++i)
            chosen << c.source(QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar(u'0')), {900, 600}, QColor::fromHsv(i * 30, 200, 200));
        // Queued before the click, since the button opens the file dialog at once.
        c.ask.file_choices.push_back(chosen);
        c.click("button_add_image_admin");
        auto* pipeline = c.editor->findChild<import_pipeline*>(QStringLiteral("import_pipeline"));
        QVERIFY(pipeline);
        auto* progress = c.find<QProgressDialog>("progress_import_admin");
        auto* cancel = progress->findChild<QPushButton*>();
        QVERIFY(cancel);
        // The third picture written: the person presses Cancel before the workers go on.
        connect(
            pipeline, &import_pipeline::picture_done, pipeline,
            [cancel](const import_outcome& outcome) {
                if (outcome.index == 2)
                    QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::BlockingQueuedConnection);
            },
            Qt::DirectConnection);
        c.wait_for_import();

        const QStringList written{"./images/p00.jpg", "./images/p01.jpg", "./images/p02.jpg"};
        QCOMPARE(c.editor->inventory(), written);
        // Newest first, as after an import that ran to its end.
        QCOMPARE(c.text("entry_images_admin"), QStringLiteral("./images/p02.jpg, ./images/p01.jpg, ./images/p00.jpg"));
        QCOMPARE(c.text("entry_image_admin"), QStringLiteral("./images/p02.jpg"));
        QCOMPARE(images_folder_files(), (QStringList{"p00.jpg", "p01.jpg", "p02.jpg"}));
        // Reading each file whole shows that the cancel did not cut one off halfway.
        for (const QString& path : written) {
            QImageReader reader(path);
            const QImage whole = reader.read();
            QVERIFY2(!whole.isNull() && whole.size() == QSize(900, 600), qPrintable(path + u' ' + reader.errorString()));
        }
        QCOMPARE(unfinished_imports(), QStringList());
        QCOMPARE(c.ask.take(), QStringList{file_dialog});  // no summary: nothing failed
        QCOMPARE(c.text("entry_search_admin"), search_words);
        // The progress window must be gone, not merely hidden.
        QVERIFY(!c.editor->findChild<QProgressDialog*>());

        // The cancelled import is over: the next one runs to its end.
        c.import(chosen[11]);
        QCOMPARE(c.editor->inventory().last(), QStringLiteral("./images/p11.jpg"));
    }

    // One editor removes a picture from a record while another is importing that same file. The
    // semaphores hold the import at the moment where the file is written but not yet in the other
    // window's inventory, so nothing but the running import speaks for keeping it.
    void a_picture_being_imported_in_another_editor_keeps_its_file()
    {
        editor_case c;
        const auto r = store_record(QStringLiteral("R"), {"a.jpg", "b.jpg"});
        editor_window other({&c.root, &c.ask});
        // The chosen file already lies in the images folder, so the import ends with that same
        // path and makes no second file.
        other.import_files({c.dir.path(QStringLiteral("images/a.jpg"))});
        auto* pipeline = other.findChild<import_pipeline*>(QStringLiteral("import_pipeline"));
        QVERIFY(pipeline);
        // The other editor's worker has written the picture, and the window has not taken it yet.
        QSemaphore written, go_on;
        // A direct connection, so that the wait blocks the worker and not the window's thread,
        // which still has to carry out the removal. The lambda refers to local semaphores, so the
        // import must be over before this test returns.
        connect(
            pipeline, &import_pipeline::picture_done, pipeline,
            [&](const import_outcome&) {
                written.release();
                go_on.acquire();
            },
            Qt::DirectConnection);
        // The macro keeps the event loop running while it waits, where a plain acquire would block
        // the window's thread.
        QTRY_COMPARE(written.available(), 1);

        c.click("button_list_records_admin");
        c.choose(QStringLiteral("R"));
        c.ask.take();
        c.ask.answers = {true};
        c.click("button_remove_image_admin");
        // Only now may the other import go on; released earlier, it could finish before the
        // removal and the case would not be met.
        go_on.release();
        editor_case::wait_for_import_in(&other);

        QCOMPARE(c.ask.take().last(), QStringLiteral("Remove the picture.|Picture removed successfully."));
        // The record does lose the picture; it is only the file that stays.
        QCOMPARE(stored(r).picture, QStringLiteral("./images/b.jpg"));
        QCOMPARE(other.inventory(), QStringList{"./images/a.jpg"});
        QVERIFY(QFileInfo::exists(QStringLiteral("images/a.jpg")));
    }

    void a_huge_picture_shows_progress_and_can_be_cancelled()
    {
        editor_case c;
        const QString huge = c.dir.path(QStringLiteral("src/huge.png"));
        // 16000 x 16000 is 256 million pixels, just under the 268 million allowed, or about 977 MB
        // at four bytes each. So it is not refused, yet it takes long enough to decode for the
        // progress window to appear.
        write_flat_png(huge, {16000, 16000}, QColor(30, 120, 60));
        c.ask.file_choices.push_back({huge});
        captured_output err(2);
        c.click("button_add_image_admin");
        auto* progress = c.find<QProgressDialog>("progress_import_admin");
        // The window does not appear at once, so the test waits for it, with a generous limit for
        // slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible(), 60000);
        QCOMPARE(progress->windowTitle(), QStringLiteral("Add image"));
        QCOMPARE(progress->labelText(), QStringLiteral("Importing 1 of 1"));
        QVERIFY(c.editor->importing());
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        c.wait_for_import();

        QVERIFY(c.editor->inventory().isEmpty());
        QCOMPARE(images_folder_files(), QStringList());
        QCOMPARE(unfinished_imports(), QStringList());
        // A cancel is not a failure, so it leaves no line on the error output and, as checked
        // next, no box.
        QVERIFY2(!err.text().contains(QStringLiteral("kestrova:")), qPrintable(err.text()));
        QCOMPARE(c.ask.take(), QStringList{file_dialog});
        QCOMPARE(c.text("entry_search_admin"), search_words);
    }

    void metadata_is_kept_data()
    {
        // Orientation 6 means that the stored pixels need a quarter turn clockwise to stand
        // upright, so the 60 x 40 source becomes 40 x 60.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("upright");
        QTest::newRow("camera JPEG turned by its tag") << "camera.jpg" << 6 << QSize(40, 60);
        QTest::newRow("camera JPEG upright") << "upright.jpg" << 1 << QSize(60, 40);
        QTest::newRow("PNG") << "scan.png" << 1 << QSize(60, 40);
    }
    // Gives a source a full set of camera metadata, imports it and checks the stored file three
    // ways: through Exiv2, by counting markers in the raw bytes and by looking at the pixels.
    void metadata_is_kept()
    {
        QFETCH(QString, name);
        QFETCH(int, orientation);
        QFETCH(QSize, upright);
        editor_case c;
        const QString source = c.dir.path(QStringLiteral("src/") + name);
        QImage picture = two_halves({60, 40});
        const bool png = name.endsWith(QStringLiteral(".png"));
        if (png)
            picture.setText(QStringLiteral("Title"), QStringLiteral("Harbour at dawn"));
        // With no format given, Qt goes by the extension. The quality of 95 keeps the JPEG colours
        // close enough for the later comparison.
        QVERIFY(picture.save(source, nullptr, 95));
        camera_tags tags;
        tags.orientation = orientation;
        // A profile other than the usual sRGB, so that finding it in the stored file shows that it
        // came from the source.
        tags.colour_profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        tags.caption = QStringLiteral("The harbour, seen from the pier");
        add_camera_metadata(source, tags);

        captured_output err(2);
        c.import(source);
        // Nothing may be said on the error output when all the metadata could be kept.
        QCOMPARE(err.text(), QString());
        const QString stored = QStringLiteral("./images/") + name;
        QCOMPARE(c.editor->inventory(), QStringList{stored});

        const auto kept = metadata_of(stored);
        QCOMPARE(exif_text(*kept, "Exif.Photo.DateTimeOriginal"), tags.date_taken);
        QCOMPARE(exif_text(*kept, "Exif.Image.Make"), tags.make);
        QCOMPARE(exif_text(*kept, "Exif.Image.Model"), tags.model);
        QCOMPARE(exif_text(*kept, "Exif.Photo.ExposureTime"), QStringLiteral("1/250"));
        // The tag has to go back to 1 once the pixels are turned; left at 6, a viewer would turn
        // the picture a second time.
        QCOMPARE(exif_text(*kept, "Exif.Image.Orientation"), QStringLiteral("1"));
        // None is expected at this small size. The one the source came with must not be carried
        // over either, as it shows the picture before it was turned.
        QCOMPARE(Exiv2::ExifThumbC(kept->exifData()).copy().size_, 0);
        QCOMPARE(colour_profile_of(*kept), tags.colour_profile);
        // Exiv2 prints this property together with its language, so the expected text has that
        // prefix.
        QCOMPARE(QString::fromStdString(kept->xmpData()["Xmp.dc.description"].toString()),
                 QStringLiteral("lang=\"x-default\" ") + tags.caption);
        QCOMPARE(QString::fromStdString(kept->iptcData()["Iptc.Application2.Caption"].toString()), tags.caption);

        // Each kind once: the encoder's own copy of the profile or the text chunks is not doubled.
        QFile file(stored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The markers with zero bytes are given with their length, since a plain string would end
        // at the first zero.
        const QList<QByteArray> once = png ? QList<QByteArray>{"iCCP", "Raw profile type exif", "XML:com.adobe.xmp", "Title"}
                                           : QList<QByteArray>{QByteArray("ICC_PROFILE\0", 12), QByteArray("Exif\0\0", 6),
                                                               "http://ns.adobe.com/xap/1.0/"};
        for (const QByteArray& marker : once)
            QVERIFY2(bytes.count(marker) == 1, marker.constData());

        // The pixels stand upright as stored, whatever a reader makes of the tag.
        QImageReader reader(stored);
        // The reader must not turn the picture itself, or pixels stored sideways would look right
        // here.
        reader.setAutoTransform(false);
        const QImage pixels = reader.read();
        QCOMPARE(pixels.size(), upright);
        // A quarter turn clockwise brings the left side to the top, so in the 40 x 60 picture the
        // red half is rows 0 to 29. The points lie 20 pixels or so from the border between the
        // halves, where JPEG blurs the colours.
        const QPoint red_side = orientation == 6 ? QPoint(20, 10) : QPoint(10, 20);
        const QPoint blue_side = orientation == 6 ? QPoint(20, 50) : QPoint(50, 20);
        QVERIFY2(near(pixels.pixelColor(red_side), Qt::red), qPrintable(pixels.pixelColor(red_side).name()));
        QVERIFY2(near(pixels.pixelColor(blue_side), Qt::blue), qPrintable(pixels.pixelColor(blue_side).name()));
        if (png)
            QCOMPARE(pixels.text(QStringLiteral("Title")), QStringLiteral("Harbour at dawn"));
        // The picture on show is the one just decoded, upright.
        QCOMPARE(c.picture()->shown_path(), stored);
        // Taller than wide exactly in the turned case, 40 x 60; the other two stay 60 x 40.
        QCOMPARE(c.picture()->picture_size().height() > c.picture()->picture_size().width(), orientation == 6);
    }

    // Each refused file chosen alone gets its box, naming it with its reason in a few words,
    // and keeps its line on the error output; nothing is stored.
    void a_refused_file_is_named_with_its_reason_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");  // a pattern
        // The patterns are anchored at both ends, so a path in front of the name or more words
        // after the reason would fail.
        QTest::newRow("text named like a JPEG") << "text" << "^notes\\.jpg: not a picture$";
        QTest::newRow("an empty file") << "empty" << "^empty\\.jpg: not a picture$";
        // 50 000 x 50 000 is 2500 megapixels, far over the limit. The size is only claimed in the
        // header, which is enough for the refusal.
        QTest::newRow("a PNG claiming 50 000 x 50 000") << "huge" << "^huge\\.png: larger than 268 megapixels$";
        QTest::newRow("a name that names no format") << "no format"
                                                     << "^scan\\.xyz: no format to store it in by its name$";
    }
    void a_refused_file_is_named_with_its_reason()
    {
        QFETCH(QString, kind);
        QFETCH(QString, line);
        editor_case c;
        QDir().mkpath(QStringLiteral("src/bad"));
        const bad_picture_files bad = write_bad_pictures(c.dir.path(QStringLiteral("src/bad")));
        const QMap<QString, QString> files{
            {"text", bad.text_as_jpeg},
            {"empty", bad.zero_bytes},
            {"huge", bad.huge_png_header},
            {"no format", c.dir.path(QStringLiteral("src/scan.xyz"))},
        };
        // The format has to be given, as Qt cannot tell it from .xyz. The content is a good
        // picture, so the name is the only ground for refusing it.
        QVERIFY(two_halves({60, 40}).save(files["no format"], "PNG"));
        const QStringList before = images_folder_files();
        c.ask.take();
        captured_output err(2);
        c.import(files[kind]);
        const QStringList asked = c.ask.take();
        // The file dialog and one box. The sizes are checked before the entries are used by index.
        QCOMPARE(asked.size(), 2);
        const QStringList box = asked[1].split(u'\n');
        QCOMPARE(box.size(), 2);
        QCOMPARE(box[0], QStringLiteral("Add image|The picture could not be imported:"));
        QVERIFY2(QRegularExpression(line).match(box[1]).hasMatch(), qPrintable(box[1]));
        const QStringList lines = lines_of(err.text());
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(QStringLiteral("kestrova: add_image: ")), qPrintable(lines[0]));
        QCOMPARE(images_folder_files(), before);
        QCOMPARE(unfinished_imports(), QStringList());
    }

    // A JPEG cut short is imported as far as it decodes, and the box says so, beside a file
    // refused in the same choice.
    void a_picture_stored_not_whole_is_said()
    {
        editor_case c;
        QDir().mkpath(QStringLiteral("src/bad"));
        const bad_picture_files bad = write_bad_pictures(c.dir.path(QStringLiteral("src/bad")));
        c.ask.take();
        // The damaged picture is chosen first and the text file second, yet the box names the
        // refused one first.
        c.import_all({bad.truncated_jpeg, bad.text_as_jpeg});
        const QStringList asked = c.ask.take();
        QCOMPARE(asked.size(), 2);
        const QStringList box = asked[1].split(u'\n');
        // The heading, the refused file, the sentence that opens the second part and the picture
        // stored in part. The heading counts just the refused file, 1 of 2.
        QCOMPARE(box.size(), 4);
        QCOMPARE(box[0], QStringLiteral("Add image|1 of 2 pictures could not be imported:"));
        QCOMPARE(box[1], QStringLiteral("notes.jpg: not a picture"));
        QCOMPARE(box[2], not_whole_text());
        // The pattern takes 1 to 99 percent, so neither 0 nor 100 can be reported for a picture
        // that was partly decoded.
        QVERIFY2(QRegularExpression(QStringLiteral("^truncated\\.jpg: damaged after [1-9][0-9]? %$")).match(box[3]).hasMatch(),
                 qPrintable(box[3]));
        QCOMPARE(c.editor->inventory(), QStringList{QStringLiteral("./images/truncated.jpg")});
    }

    // The few words for problems the image readers and decoders give, and for formats this
    // system has no decoder for, told by their first bytes.
    void refusal_reasons_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("reason");
        // The literal is split after \\x18 because the f that follows is a hex digit and would be
        // read as part of the escape. The length is given because of the zero bytes.
        const QByteArray heic("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24);
        const QByteArray avif("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1", 24);
        const QByteArray raf("FUJIFILMCCD-RAW 0201FF383501");
        QTest::newRow("HEIC") << "cannot read a.heic as a picture: unknown format" << heic
                              << "HEIF with a codec this system lacks";
        QTest::newRow("AVIF") << "cannot read a.avif as a picture: unknown format" << avif
                              << "AVIF with a codec this system lacks";
        QTest::newRow("camera RAW") << "cannot read a.raf as a picture: unknown format" << raf
                                    << "camera RAW this system cannot read";
        // The same first bytes as in the HEIC row, but another problem: a file that ends early is
        // called damaged, whatever its format.
        QTest::newRow("a HEIC cut short") << "cannot read a.heic as a picture: the file ends early" << heic << "damaged";
        QTest::newRow("text") << "cannot read a.jpg as a picture: not a JPEG picture" << QByteArray("These are")
                              << "not a picture";
        // The limit in memory is turned into one in pixels: 1024 MB at four bytes a pixel is 268
        // 435 456 pixels.
        QTest::newRow("too large") << "cannot read a.png as a picture: it cannot be decoded (it is too large to decode "
                                      "(over 1024 MB))"
                                   << QByteArray("\x89PNG\r\n\x1a\n") << "larger than 268 megapixels";
        // A problem in storing keeps the system's own words, as the cause lies with the disk and
        // not with the picture.
        QTest::newRow("a full disk") << "cannot save ./images/a.jpg: No space left on device" << QByteArray("\xff\xd8\xff")
                                     << "cannot be stored (No space left on device)";
    }
    // The reason depends on the problem's text and the first bytes alone, so no editor or file is
    // needed.
    void refusal_reasons()
    {
        QFETCH(QString, problem);
        QFETCH(QByteArray, first);
        QFETCH(QString, reason);
        QCOMPARE(refusal_reason(problem, first), reason);
    }

    // Each segment is what stands in the JPEG's metadata block after its length. The reason tells
    // metadata that cannot be read at all from metadata that is damaged.
    void damaged_metadata_keeps_the_pixels_data()
    {
        QTest::addColumn<QByteArray>("segment");
        QTest::addColumn<QString>("reason");
        const QByteArray exif_header("Exif\0\0", 6);
        // A TIFF header has to begin with II or MM for its byte order, which XX does not.
        QTest::newRow("no TIFF header") << exif_header + QByteArray("XX*\0garbage", 11) << "cannot be read";
        // The header is in order and points to a directory at offset 8, but that claims 65535
        // entries, with only 20 bytes after it.
        QTest::newRow("a directory of 65535 entries")
            << exif_header + QByteArray("II*\0\x08\0\0\0\xff\xff", 10) + QByteArray(20, '\0') << "is damaged";
        QTest::newRow("XMP cut short")
            << QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF", 73)
            << "is damaged";
    }
    // Puts the bad segment into a sound JPEG by hand, as a metadata library would not write it.
    // The import must store the picture and say what is wrong with the metadata in one line.
    void damaged_metadata_keeps_the_pixels()
    {
        QFETCH(QByteArray, segment);
        QFETCH(QString, reason);
        editor_case c;
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(two_halves({60, 40}).save(&buffer, "JPEG", 95));
        QByteArray app1("\xff\xe1", 2);
        // The length is two bytes, the high one first, and counts itself but not the marker. The
        // segment with the directory has 6 + 10 + 20 = 36 bytes, so 38 is written, as 0x00 and
        // 0x26.
        app1.append(static_cast<char>((segment.size() + 2) >> 8)).append(static_cast<char>((segment.size() + 2) & 0xff));
        // Position 2 is right after the marker that starts every JPEG, where metadata blocks
        // belong.
        jpeg.insert(2, app1 + segment);
        const QString source = c.dir.path(QStringLiteral("src/damaged.jpg"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpeg);
        // Closed before the import, so that all the bytes are on disk when it reads the file.
        file.close();

        captured_output err(2);
        c.import(source);
        const QStringList lines = lines_of(err.text());
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(QStringLiteral("kestrova: add_image: the metadata of ")) && lines[0].contains(reason),
                 qPrintable(lines[0]));
        QCOMPARE(c.editor->inventory(), QStringList{"./images/damaged.jpg"});
        const QImage stored(QStringLiteral("images/damaged.jpg"));
        QCOMPARE(stored.size(), QSize(60, 40));
        QVERIFY(near(stored.pixelColor(10, 20), Qt::red));
    }

    // A stored JPEG carries a thumbnail of its new pixels in its Exif, as a camera's does, so a
    // grid shows it without decoding the whole picture; the camera's old one (of the picture
    // before it was turned) goes.
    void a_stored_jpeg_carries_a_thumbnail_of_its_new_pixels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("orientation");  // 0: no metadata at all
        QTest::addColumn<int>("filled");         // bytes of comments that fill the Exif so
        QTest::addColumn<QSize>("thumbnail");   // empty: none
        // The 600 x 400 source is fitted into 160 x 160: 400 * 160 / 600 is 106.67, which is cut
        // to 106. Turned upright, the sides change places.
        QTest::newRow("camera JPEG turned by its tag") << "camera.jpg" << 6 << 0 << QSize(106, 160);
        QTest::newRow("JPEG without metadata") << "plain.jpg" << 0 << 0 << QSize(160, 106);
        QTest::newRow("Exif with no room left for it") << "full.jpg" << 0 << 64600 << QSize();
        QTest::newRow("PNG") << "scan.png" << 1 << 0 << QSize();
    }
    void a_stored_jpeg_carries_a_thumbnail_of_its_new_pixels()
    {
        QFETCH(QString, name);
        QFETCH(int, orientation);
        QFETCH(int, filled);
        QFETCH(QSize, thumbnail);
        editor_case c;
        const QString source = c.dir.path(QStringLiteral("src/") + name);
        QVERIFY(two_halves({600, 400}).save(source, nullptr, 95));
        if (orientation > 0) {
            camera_tags tags;
            tags.orientation = orientation;
            add_camera_metadata(source, tags);
        }
        // Two tags, each under the size Exiv2 leaves out whole, filling the Exif to a few
        // hundred bytes short of its 64 KB: the thumbnail would push them out.
        const std::string comment(40000, 'x'), description(static_cast<std::size_t>(std::max(filled - 40000, 0)), 'y');
        if (filled > 0) {
            auto image = metadata_of(source);
            image->exifData()["Exif.Photo.UserComment"] = "charset=Ascii " + comment;
            image->exifData()["Exif.Image.ImageDescription"] = description;
            image->writeMetadata();
            // Read back before the import, to be sure that the source really holds the long text
            // and a later loss could only come from the import.
            QCOMPARE(exif_text(*metadata_of(source), "Exif.Image.ImageDescription").size(), qsizetype(description.size()));
        }

        captured_output err(2);
        c.import(source);
        QCOMPARE(err.text(), QString());
        const QString stored = QStringLiteral("./images/") + name;
        QCOMPARE(c.editor->inventory(), QStringList{stored});
        const auto kept = metadata_of(stored);
        if (filled > 0) {
            // The text may be read with its character set in front, so only its end is compared.
            QVERIFY(exif_text(*kept, "Exif.Photo.UserComment").endsWith(QString::fromStdString(comment)));
            QCOMPARE(exif_text(*kept, "Exif.Image.ImageDescription"), QString::fromStdString(description));
        }
        const Exiv2::DataBuf bytes = Exiv2::ExifThumbC(kept->exifData()).copy();
        // Here the tags take precedence: when the thumbnail does not fit beside them, it is left
        // out and they stay whole. There is no picture to check then, so the test ends.
        if (thumbnail.isEmpty()) {
            QCOMPARE(bytes.size_, 0);
            return;
        }
        const QImage small = QImage::fromData(bytes.pData_, static_cast<int>(bytes.size_), "JPEG");
        QCOMPARE(small.size(), thumbnail);
        // Red on the left of the source, so on top once turned upright.
        const QPoint red_side = orientation == 6 ? QPoint(53, 40) : QPoint(40, 53);
        const QPoint blue_side = orientation == 6 ? QPoint(53, 120) : QPoint(120, 53);
        QVERIFY2(near(small.pixelColor(red_side), Qt::red), qPrintable(small.pixelColor(red_side).name()));
        QVERIFY2(near(small.pixelColor(blue_side), Qt::blue), qPrintable(small.pixelColor(blue_side).name()));
    }

    // A camera JPEG stored under a name whose format takes no profile through the metadata:
    // the encoder writes the source's profile, which the JPEG decoder (pixels only) left off.
    void a_colour_profile_reaches_a_format_the_metadata_cannot_hold()
    {
        // Writing TIFF depends on a plugin of Qt that may not be installed, and without it the
        // import could not store the file under this name.
        if (!QImageWriter::supportedImageFormats().contains("tif"))
            QSKIP("no TIFF writer here");
        editor_case c;
        const QString source = c.dir.path(QStringLiteral("src/scan.tif"));
        // JPEG content under a .tif name: the content decides how it is read, the name how it is
        // stored.
        QVERIFY(two_halves({60, 40}).save(source, "JPEG", 95));
        camera_tags tags;
        tags.colour_profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        add_camera_metadata(source, tags);
        c.import(source);
        QCOMPARE(c.editor->inventory(), QStringList{QStringLiteral("./images/scan.tif")});
        const QImage stored(QStringLiteral("images/scan.tif"));
        QCOMPARE(stored.size(), QSize(60, 40));
        // Had the profile been dropped on the way, the stored picture would have no colour space
        // or another one.
        QCOMPARE(stored.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    }

    // An import gives its files 0666 less the umask without touching the umask: meanwhile
    // the window's thread creates files of its own (the held list, SQLite's journal), which
    // must get the umask's mode too, not 0666.
    void files_made_beside_an_import_keep_the_umask()
    {
        editor_case c;
        // With 027 a file asked for with 0666 gets 0640. The result differs from 0666, so a umask
        // set to 0 for a moment would show.
        const mode_t mask = ::umask(027);
        // The umask belongs to the whole process and a failed check returns early, so the guard
        // puts it back on every way out.
        const auto restore = qScopeGuard([&] { ::umask(mask); });
        QStringList chosen;
        for (int i = 0; i < 8; ++i)
            chosen << c.source(QStringLiteral("p%1.png").arg(i), {400, 300}, QColor(30 * i, 90, 160));
        QDir().mkpath(QStringLiteral("beside"));
        // Set by the test and read by the thread, hence atomic.
        std::atomic<bool> done{false};
        // Filled by the thread alone and read only after the join, so it needs no lock.
        std::vector<mode_t> modes;
        std::thread beside([&] {
            // Runs for as long as the import does and makes at least 50 files even if the import
            // is over sooner, so there is always something to check.
            for (int i = 0; !done || i < 50; ++i) {
                const QByteArray name = QStringLiteral("beside/%1").arg(i).toLocal8Bit();
                // O_EXCL makes the call fail if the file exists, so each mode recorded is that of
                // a file just created under the umask of that moment.
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                struct stat made {};
                if (fd >= 0 && ::fstat(fd, &made) == 0)
                    modes.push_back(made.st_mode & 0777);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        c.ask.file_choices = {chosen};
        c.click("button_add_image_admin");
        QTRY_VERIFY_WITH_TIMEOUT(!c.editor->importing(), 60000);
        // The flag has to be set before the join, or the thread would never leave its loop.
        done = true;
        beside.join();
        QCOMPARE(c.editor->inventory().size(), chosen.size());
        for (const QString& path : c.editor->inventory()) {
            struct stat stored {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &stored), 0);
            // The imported files themselves: 0666 less 027.
            QCOMPARE(stored.st_mode & 0777, mode_t(0640));
        }
        QVERIFY(modes.size() >= 50);
        // Every file must have 0640; a single 0666 would mean that the umask was changed for a
        // moment during the import.
        QCOMPARE(std::count(modes.begin(), modes.end(), mode_t(0640)), static_cast<std::ptrdiff_t>(modes.size()));
    }
};

// Supplies main with a QApplication, which the windows in these tests need, and runs the private
// slots.
QTEST_MAIN(test_import)
#include "test_import.moc"
