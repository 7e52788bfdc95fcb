// Thumbnails through the desktop's thumbnail cache.
#include "tests/testing/fixture.h"
#include "tests/testing/generated_pictures.h"
#include "pictures/picture_loading.h"
#include "pictures/thumbnail_cache.h"
#include "pictures/thumbnail_queue.h"
#include "pictures/thumbnail_workers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <sys/stat.h>

namespace {

// Gives the permission bits alone, with the file type masked off, so they can be compared with
// 0600 or 0700. A path that cannot be examined gives -1, which equals no mode.
int mode_of(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 0777);
}

// Reads one text key out of a PNG. The format is named, so the file must be a PNG whatever its
// ending; one that cannot be read gives a null image and so an empty text. The read goes through
// Qt's reader and its allocation limit.
QString text_of(const QString& png, const char* key)
{
    return QImage(png, "png").text(QString::fromLatin1(key));
}

// Sets the modification time an hour ahead, so the whole-second time surely differs from the one
// an entry holds, however fast the test runs. ReadWrite keeps the contents, which WriteOnly would
// cut to nothing. A failed QVERIFY here leaves only this helper; the calling test runs on.
void touch_later(const QString& path)
{
    QFile touched(path);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
}

// The time in whole seconds as decimal text, the form in which Thumb::MTime is compared. Fractions
// of a second are lost: two writes within one second give the same text.
QString mtime_of(const QString& path)
{
    return QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch());
}

}  // namespace

// Checks the parts first (URI, file name, size, thread count, queue order) and then thumbnail_for
// as a whole. Those later tests write pictures below a work_dir of their own and pass a cache root
// below it, and they count on that cache starting empty. The origin in the returned thumbnail
// tells which path was taken, and the entry on disk is then read back on its own. A function whose
// name ends in _data supplies the rows for the test of the same name, which runs once per row.
class test_thumbnails : public QObject {
    Q_OBJECT
private slots:
    void uri_and_name_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("uri");
        QTest::newRow("plain") << "/home/jens/photos/me.png" << QByteArray("file:///home/jens/photos/me.png");
        QTest::newRow("spaces") << "/home/a b/c d.jpg" << QByteArray("file:///home/a%20b/c%20d.jpg");
        QTest::newRow("non-ASCII") << QString::fromUtf8("/zdjęcia/żółw.jpg")
                                   << QByteArray("file:///zdj%C4%99cia/%C5%BC%C3%B3%C5%82w.jpg");
        // The percent sign is itself escaped, to %25, so that "50%" followed by other characters
        // cannot be read as an escape.
        QTest::newRow("reserved") << "/x/50%#?;[].jpg" << QByteArray("file:///x/50%25%23%3F%3B%5B%5D.jpg");
        // None of these characters may be escaped. The entry's file name is a hash of the URI, so
        // one needless escape would give another name, and entries made by other programs would no
        // longer be found.
        QTest::newRow("kept as they are") << "/x/a-b_c.d!~*'()&=+$,@:.jpg" << QByteArray("file:///x/a-b_c.d!~*'()&=+$,@:.jpg");
    }

    void uri_and_name()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, uri);
        QCOMPARE(file_uri(path), uri);
    }

    void the_name_is_the_md5_of_the_uri()
    {
        // The example of the thumbnail cache's own description.
        QCOMPARE(thumbnail_file_name("file:///home/jens/photos/me.png"), QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
    }

    void size_for_the_screen_data()
    {
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("folder");
        // The cell is the space a thumbnail has on the screen, and the two sizes are the steps it
        // is rounded to. 128 itself still belongs to the smaller step; 240 goes up to 256. A cell
        // of 372 gets 256 as well, the larger step, although that is less than the cell.
        QTest::newRow("1366 wide") << 81 << 128 << "normal";
        QTest::newRow("1920 wide") << 120 << 128 << "normal";
        QTest::newRow("just 128") << 128 << 128 << "normal";
        QTest::newRow("1920 wide at twice the density") << 240 << 256 << "large";
        QTest::newRow("3840 wide") << 372 << 256 << "large";
    }

    void size_for_the_screen()
    {
        QFETCH(int, cell);
        QFETCH(int, pixels);
        QFETCH(QString, folder);
        QCOMPARE(thumbnail_pixels_for(cell), pixels);
        QCOMPARE(thumbnail_folder(pixels), folder);
    }

    void threads_for_the_machine_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("threads");
        // A core count of 0 stands for a machine that could not tell, and must still give one
        // thread, or nothing would be made.
        QTest::newRow("unknown") << 0 << 1;
        QTest::newRow("one core") << 1 << 1;
        QTest::newRow("two cores") << 2 << 2;
        // Four cores already reach the cap, and sixty-four get no more. Raising the constant above
        // 4 would make this row expect more threads than there are cores.
        QTest::newRow("four cores") << 4 << most_thumbnail_threads;
        QTest::newRow("sixty-four cores") << 64 << most_thumbnail_threads;
    }

    void threads_for_the_machine()
    {
        QFETCH(int, cores);
        QFETCH(int, threads);
        QCOMPARE(thumbnail_thread_count(cores), threads);
    }

    void rows_made_in_order_data()
    {
        // Batches of rows asked for together, split by "|"; "take N" between them takes N rows
        // before the next batch is asked for.
        QTest::addColumn<QString>("asks");
        QTest::addColumn<QList<int>>("made");
        // The view asks block by block, here in blocks whose rows lie ten apart, yet within a
        // batch the rows come out in ascending order.
        QTest::newRow("a view's blocks, in reading order") << "0 1 10 11 20 21 2 12 22 3 13 23"
                                                            << QList<int>{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
        QTest::newRow("the latest batch first") << "50 51 52 | 0 2 1" << QList<int>{0, 1, 2, 50, 51, 52};
        // Rows 0 and 1 are taken from the first batch, then 30 and 31 arrive as a newer one. They
        // go ahead of 2 and 3, which are not dropped but wait until the newer batch is used up.
        QTest::newRow("scrolled on while two are made") << "0 1 2 3 | take 2 | 30 31" << QList<int>{0, 1, 30, 31, 2, 3};
        QTest::newRow("nothing asked") << "" << QList<int>{};
    }

    // Plays the script in asks against a queue, then empties it, and compares everything taken,
    // during the script and after it, with the expected order.
    void rows_made_in_order()
    {
        QFETCH(QString, asks);
        QFETCH(QList<int>, made);
        thumbnail_queue queue;
        QList<int> taken;
        for (const QString& batch : asks.split(u'|', Qt::SkipEmptyParts)) {
            const QStringList words = batch.split(u' ', Qt::SkipEmptyParts);
            // value(0) gives an empty string where a batch has no words, while indexing would be
            // out of range.
            if (words.value(0) == QStringLiteral("take")) {
                // value() throws on an empty optional, so a script must not take more rows than
                // are waiting at that point.
                for (int i = 0; i < words.value(1).toInt(); ++i)
                    taken << queue.take().value();
                continue;
            }
            for (const QString& row : words)
                queue.add(row.toInt());
            // Adding a row opens a batch, and it stays open until it is closed. Without the close,
            // the rows of the next batch would join this one and be sorted in with them.
            QVERIFY(queue.batch_open());
            queue.close_batch();
        }
        // The condition tests whether a row was returned, not its number, so row 0 does not end
        // the loop.
        while (const std::optional<int> row = queue.take())
            taken << *row;
        QCOMPARE(taken, made);
        // The count has to agree with take(): once that returns nothing, no row may still be
        // counted as waiting.
        QCOMPARE(queue.size(), std::size_t(0));
    }

    // Clears while the batch is still open, as no close_batch() comes before it. The clear has to
    // report the three rows dropped and end that batch too, so that row 7 starts a fresh one and
    // comes out alone.
    void a_new_list_forgets_the_rows_waiting()
    {
        thumbnail_queue queue;
        for (int row : {4, 5, 6})
            queue.add(row);
        QCOMPARE(queue.clear(), std::size_t(3));
        QVERIFY(!queue.batch_open());
        QVERIFY(!queue.take());
        queue.add(7);
        queue.close_batch();
        QCOMPARE(queue.take(), std::optional<int>(7));
    }

    // Every worker at once, each picture asked for three times over: whichever thread
    // writes an entry last, each entry is whole and the only file beside the others.
    void made_on_every_worker_at_once()
    {
        work_dir dir;
        QStringList pictures;
        for (int i = 0; i < 8; ++i) {
            pictures << dir.path(QStringLiteral("images/p%1.jpg").arg(i));
            write_test_picture(pictures.last(), {900, 600});
        }
        const QString root = dir.path(QStringLiteral("cache/thumbnails"));
        // The list is repeated whole, giving 24 requests for 8 pictures, so several threads may
        // work on the same entry at once.
        const QStringList asked = pictures + pictures + pictures;
        // The call returns only when all requests are done, which is why the lambda may hold root
        // by reference. Results come back in the order of the requests, so made[i] belongs to
        // asked[i] whichever thread made it.
        const QList<thumbnail> made = QtConcurrent::blockingMapped(
            &thumbnail_workers(), asked, [&root](const QString& path) { return thumbnail_for(path, 128, root); });
        QCOMPARE(made.size(), asked.size());
        QStringList names;
        for (int i = 0; i < made.size(); ++i) {
            // Which of the two it is depends on timing: a repeated request may find the entry
            // ready or make it again. Any other origin would mean a picture not decoded or an
            // entry not written.
            QVERIFY2(made[i].from == thumbnail::origin::made || made[i].from == thumbnail::origin::cache,
                     qPrintable(asked[i]));
            // 900 x 600 fitted to 128: the height is 600 * 128 / 900 = 85.3, cut to 85.
            QCOMPARE(made[i].image.size(), QSize(128, 85));
            const QByteArray uri = file_uri(QFileInfo(asked[i]).absoluteFilePath());
            names << thumbnail_file_name(uri);
            const QString entry = root + QStringLiteral("/normal/") + names.last();
            QCOMPARE(text_of(entry, "Thumb::URI").toUtf8(), uri);
            QCOMPARE(QImage(entry).size(), QSize(128, 85));
        }
        // The 24 names shrink to the 8 different ones, sorted to match the order in which the
        // folder is listed.
        names.removeDuplicates();
        names.sort();
        QCOMPARE(QDir(root + QStringLiteral("/normal")).entryList(QDir::Files, QDir::Name), names);
    }

    void the_cache_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("before");  // what lies in the cache before the first call
        // The origins expected from two calls with the same arguments. The second shows what the
        // first left behind.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        using o = thumbnail::origin;
        QTest::newRow("missing is made") << "a.jpg" << 128 << "" << int(o::made) << int(o::cache);
        QTest::newRow("large") << "a.jpg" << 256 << "" << int(o::made) << int(o::cache);
        QTest::newRow("a PNG") << "a.png" << 128 << "" << int(o::made) << int(o::cache);
        QTest::newRow("spaces and non-ASCII") << QString::fromUtf8("zdjęcie z plaży.jpg") << 128 << "" << int(o::made)
                                              << int(o::cache);
        // The entry is made by a call before the two that are counted, and the picture's time is
        // then moved on. So "made" here means that an existing entry was refused.
        QTest::newRow("stale MTime is made again") << "a.jpg" << 128 << "stale" << int(o::made) << int(o::cache);
        // The failure is remembered: the second call answers from the failure entry and tells so
        // by its own origin.
        QTest::newRow("unreadable gets a failure entry") << "broken.jpg" << 128 << "" << int(o::failed)
                                                         << int(o::failed_before);
        // The thumbnail is still handed over although nothing could be stored, and the second call
        // has to make it anew.
        QTest::newRow("cache that cannot be written") << "a.jpg" << 128 << "unwritable" << int(o::made_in_memory)
                                                      << int(o::made_in_memory);
    }

    void the_cache()
    {
        QFETCH(QString, name);
        QFETCH(int, pixels);
        QFETCH(QString, before);
        QFETCH(int, first);
        QFETCH(int, second);
        work_dir dir;
        const QString picture = dir.path(QStringLiteral("images/") + name);
        // The first four bytes are those of a JPEG and the rest is text, so the file looks like a
        // picture until it is decoded. The file object ends with this block, which writes its
        // buffer out before thumbnail_for reads the path.
        if (name == QStringLiteral("broken.jpg")) {
            QFile broken(picture);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(QByteArray("\xff\xd8\xff\xe0 not a picture at all", 24));
        } else {
            write_test_picture(picture, {1200, 800});
        }
        const QString root = dir.path(QStringLiteral("cache/thumbnails"));
        const QByteArray uri = file_uri(QFileInfo(picture).absoluteFilePath());
        // The place where the entry must lie, built from the same functions that the tests above
        // check against fixed values.
        const QString entry = root + u'/' + thumbnail_folder(pixels) + u'/' + thumbnail_file_name(uri);
        if (before == QStringLiteral("unwritable")) {
            // A file where the cache's folder should be: nothing can be made below it.
            QFile in_the_way(dir.path(QStringLiteral("cache")));
            QVERIFY(in_the_way.open(QIODevice::WriteOnly));
        } else if (before == QStringLiteral("stale")) {
            // The entry must first be a good one for the picture as it stands. Only the time is
            // moved afterwards, so nothing but Thumb::MTime makes it stale.
            QCOMPARE(thumbnail_for(picture, pixels, root).from, thumbnail::origin::made);
            QCOMPARE(text_of(entry, "Thumb::MTime"), mtime_of(picture));
            touch_later(picture);
        }

        const thumbnail made = thumbnail_for(picture, pixels, root);
        QCOMPARE(int(made.from), first);
        const thumbnail again = thumbnail_for(picture, pixels, root);
        QCOMPARE(int(again.from), second);

        if (made.from == thumbnail::origin::failed) {
            QVERIFY(made.image.isNull());
            // A failure is kept as a PNG in a folder of its own, under the same file name and with
            // the same two keys as a thumbnail. The time in it ties the failure to this state of
            // the picture.
            const QString failure = root + QStringLiteral("/fail/kestrova-1.0/") + thumbnail_file_name(uri);
            QCOMPARE(text_of(failure, "Thumb::URI").toUtf8(), uri);
            QCOMPARE(text_of(failure, "Thumb::MTime"), mtime_of(picture));
            QCOMPARE(mode_of(failure), 0600);
            // No entry may appear among the real thumbnails, where it would be taken for a
            // picture.
            QVERIFY(!QFileInfo::exists(entry));
            return;
        }
        // A 1200 x 800 picture: the longer side is the thumbnail's size.
        QCOMPARE(made.image.size(), QSize(pixels, pixels * 2 / 3));
        QCOMPARE(again.image.size(), made.image.size());
        // Nothing was written in this case, so there is no entry to look at below.
        if (made.from == thumbnail::origin::made_in_memory)
            return;
        QCOMPARE(text_of(entry, "Thumb::URI").toUtf8(), uri);
        QCOMPARE(text_of(entry, "Thumb::MTime"), mtime_of(picture));
        QCOMPARE(QImage(entry).size(), made.image.size());
        QCOMPARE(mode_of(entry), 0600);
        // Both the root and the folder for the size were created by the calls above, and only
        // their owner may enter them.
        if (before.isEmpty())
            for (const QString& folder : {root, QFileInfo(entry).path()})
                QCOMPARE(mode_of(folder), 0700);
        // Nothing but the thumbnail is left beside it.
        QCOMPARE(QDir(QFileInfo(entry).path()).entryList(QDir::Files), QStringList{thumbnail_file_name(uri)});
    }

    void the_cameras_own_thumbnail_data()
    {
        QTest::addColumn<QSize>("embedded");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("used");
        // An embedded thumbnail has to reach the size asked for and have the picture's
        // proportions. 192 x 128 is 3:2 like 1200 x 800 and covers 128, but not 256. 160 x 120 is
        // large enough but 4:3, so it would show the picture with other edges.
        QTest::newRow("as large, same shape") << QSize(192, 128) << 128 << true;
        QTest::newRow("too small") << QSize(96, 64) << 128 << false;
        QTest::newRow("too small for large") << QSize(192, 128) << 256 << false;
        QTest::newRow("another shape") << QSize(160, 120) << 128 << false;
    }

    void the_cameras_own_thumbnail()
    {
        QFETCH(QSize, embedded);
        QFETCH(int, pixels);
        QFETCH(bool, used);
        work_dir dir;
        const QString picture = dir.path(QStringLiteral("images/a.jpg"));
        write_test_picture(picture, {1200, 800});
        // A green thumbnail in a blue picture: the thumbnail's colour tells where it came from.
        set_exif_thumbnail(picture, embedded, QColor(0, 255, 0));

        const thumbnail made = thumbnail_for(picture, pixels, dir.path(QStringLiteral("cache/thumbnails")));
        QCOMPARE(made.from, thumbnail::origin::made);
        // The size is the same whichever source was used, so only the colour can tell them apart.
        QCOMPARE(made.image.size(), QSize(pixels, pixels * 2 / 3));
        const QColor middle = made.image.pixelColor(made.image.width() / 2, made.image.height() / 2);
        // The limits leave room for the small shifts of colour that JPEG and scaling bring.
        QCOMPARE(middle.green() > 200 && middle.blue() < 60, used);
    }

    // A red decode of a blue picture: the thumbnail's colour tells where it came from.
    void made_from_the_windows_decode_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("decoded");
        QTest::addColumn<bool>("file_changed_since");
        QTest::addColumn<bool>("used");
        // A decode is used only if it belongs to the file as it is now, is no smaller than the
        // thumbnail, and is no larger than the stored picture. Each later row breaks one of these.
        QTest::newRow("of the file as it stands") << QSize(1200, 800) << QSize(600, 400) << false << true;
        QTest::newRow("of the file before it changed") << QSize(1200, 800) << QSize(600, 400) << true << false;
        QTest::newRow("smaller than the thumbnail") << QSize(1200, 800) << QSize(96, 64) << false << false;
        QTest::newRow("enlarged past the stored picture") << QSize(90, 60) << QSize(600, 400) << false << false;
    }

    void made_from_the_windows_decode()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, decoded);
        QFETCH(bool, file_changed_since);
        QFETCH(bool, used);
        work_dir dir;
        const QString picture = dir.path(QStringLiteral("images/a.jpg"));
        const QString root = dir.path(QStringLiteral("cache/thumbnails"));
        write_test_picture(picture, stored);
        QImage red(decoded, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        // The identity is taken before the file may be rewritten below, as it would be when the
        // window decoded it. Taken afterwards, it would match the new file, and the red decode
        // would count as current.
        const decoded_picture window_decode{red, identify_file(picture)};
        if (file_changed_since) {
            write_test_picture(picture, stored);
            touch_later(picture);
        }

        const thumbnail made = thumbnail_for(picture, 128, root, window_decode);
        QCOMPARE(made.from, thumbnail::origin::made);
        // A picture smaller than the thumbnail is not enlarged: 90 x 60 gives min(128, 90) = 90
        // and so 90 x 60, while 1200 x 800 gives 128 x 85. The 2 / 3 holds because every stored
        // size here is 3:2.
        const int side = std::min(128, std::max(stored.width(), stored.height()));
        QCOMPARE(made.image.size(), QSize(side, side * 2 / 3));
        const QColor middle = made.image.pixelColor(made.image.width() / 2, made.image.height() / 2);
        QCOMPARE(middle.red() > 200 && middle.blue() < 60, used);
        // Written into the cache as any thumbnail made.
        const QString entry = root + QStringLiteral("/normal/") + thumbnail_file_name(file_uri(QFileInfo(picture).absoluteFilePath()));
        QCOMPARE(text_of(entry, "Thumb::MTime"), mtime_of(picture));
    }

    void a_bad_entry_is_passed_by_and_replaced_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::newRow("huge picture with the right keys") << "huge";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("another picture's entry") << "wrong URI";
        QTest::newRow("over a megabyte") << "large file";
        QTest::newRow("picture changed within the same second") << "same second";
    }
    // Puts a bad entry at the very path where a good one belongs, one kind per row, then asks for
    // the thumbnail. The call must refuse the entry, make the picture and leave a good entry that
    // the next call accepts.
    void a_bad_entry_is_passed_by_and_replaced()
    {
        QFETCH(QString, bad);
        work_dir dir;
        const QString picture = dir.path(QStringLiteral("images/a.jpg"));
        const QString other = dir.path(QStringLiteral("images/b.jpg"));
        const QString root = dir.path(QStringLiteral("cache/thumbnails"));
        write_test_picture(picture, {600, 400});
        // Square and red, so that its thumbnail would be 128 x 128 and could not pass for the 128
        // x 85 of the first picture.
        write_test_picture(other, {300, 300}, Qt::red);
        const QByteArray uri = file_uri(QFileInfo(picture).absoluteFilePath());
        const QString entry = root + QStringLiteral("/normal/") + thumbnail_file_name(uri);
        // A real call creates the folders and an entry whose keys are right; the cases below reuse
        // its pixels and texts.
        QCOMPARE(thumbnail_for(picture, 128, root).from, thumbnail::origin::made);
        const QImage good(entry, "png");
        // The path has to be free: neither mkfifo nor QFile::copy replaces a file that exists.
        QVERIFY(QFile::remove(entry));
        if (bad == QStringLiteral("huge") || bad == QStringLiteral("large file")) {
            // Small on disk (one bit a pixel, or noise-free), enormous once decoded; or noise
            // that makes the file itself too large.
            QImage huge(bad == QStringLiteral("huge") ? QSize(12000, 12000) : QSize(512, 512),
                        bad == QStringLiteral("huge") ? QImage::Format_Mono : QImage::Format_ARGB32);
            // One colour at one bit a pixel packs down to very little, yet 12000 x 12000 at four
            // bytes a pixel is 576 million bytes. The noise is 512 * 512 * 4 = 1,048,576 bytes
            // that compression can hardly shrink.
            if (bad == QStringLiteral("huge"))
                huge.fill(0);
            else
                for (int y = 0; y < huge.height(); ++y)
                    for (int x = 0; x < huge.width(); ++x)
                        huge.setPixel(x, y, QRandomGenerator::global()->generate());
            // The texts are set before saving, as they are written into the PNG together with the
            // pixels.
            for (const char* key : {"Thumb::URI", "Thumb::MTime"})
                huge.setText(QString::fromLatin1(key), good.text(QString::fromLatin1(key)));
            QVERIFY(huge.save(entry, "png"));
            // The keys are right: only the size refuses it.
            const int limit = QImageReader::allocationLimit();
            // 0 lifts Qt's limit, which could otherwise refuse the huge picture and give an empty
            // text. The limit holds for the whole process, so the old value is put back before
            // thumbnail_for runs.
            QImageReader::setAllocationLimit(0);
            QCOMPARE(text_of(entry, "Thumb::URI").toUtf8(), uri);
            QImageReader::setAllocationLimit(limit);
            // Makes sure that the noise really came out above the limit; a smaller file would
            // leave this row testing nothing.
            if (bad == QStringLiteral("large file"))
                QVERIFY(QFileInfo(entry).size() > largest_entry_bytes);
        } else if (bad == QStringLiteral("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
        } else if (bad == QStringLiteral("truncated")) {
            QVERIFY(good.save(entry, "png"));
            QFile file(entry);
            // The start of the file, with the PNG signature, survives, and the closing chunk is
            // gone.
            QVERIFY(file.resize(file.size() * 2 / 3));
        } else if (bad == QStringLiteral("wrong URI")) {
            // A sound entry with keys that are right for b.jpg, copied to the name that belongs to
            // a.jpg. Only the URI inside betrays it.
            QCOMPARE(thumbnail_for(other, 128, root).from, thumbnail::origin::made);
            QVERIFY(QFile::copy(root + QStringLiteral("/normal/") + thumbnail_file_name(file_uri(QFileInfo(other).absoluteFilePath())),
                                entry));
        } else {
            // Rewritten with other pixels and given a time in the same second as before.
            QVERIFY(good.save(entry, "png"));
            // Read before the picture is rewritten, since the new time is worked out from the old.
            const QDateTime second = QFileInfo(picture).lastModified();
            write_test_picture(picture, {600, 300}, Qt::green);
            QFile file(picture);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Moves towards the middle of the second and so never out of it: .200 becomes .600,
            // and .700 becomes .300. The time differs by 400 ms while the whole seconds stay the
            // same.
            QVERIFY(file.setFileTime(second.addMSecs(second.time().msec() < 500 ? 400 : -400), QFileDevice::FileModificationTime));
            // Confirms what this row rests on: judged by the entry's own key, the picture looks
            // unchanged.
            QCOMPARE(mtime_of(picture), text_of(entry, "Thumb::MTime"));
        }
        // Returns at all: a FIFO opened for reading would wait for a writer for ever.
        const thumbnail made = thumbnail_for(picture, 128, root);
        QCOMPARE(int(made.from), int(thumbnail::origin::made));
        QVERIFY(made.image.width() <= 128 && made.image.height() <= 128);
        // The rewritten picture is 600 x 300, so 128 x 64 proves that the new pixels were read and
        // not the old entry.
        QCOMPARE(made.image.size(), bad == QStringLiteral("same second") ? QSize(128, 64) : QSize(128, 85));
        // The bad entry is replaced by a good one, which the next call takes.
        QVERIFY(QFileInfo(entry).isFile());
        QCOMPARE(text_of(entry, "Thumb::URI").toUtf8(), uri);
        QCOMPARE(QImage(entry, "png").size(), made.image.size());
        QCOMPARE(int(thumbnail_for(picture, 128, root).from), int(thumbnail::origin::cache));
    }

    void an_entry_larger_than_asked_is_scaled_off_the_window()
    {
        // Another program's entry up to four times the size asked for is taken, and handed over
        // at the size asked for: the window draws it without scaling a large picture.
        work_dir dir;
        const QString picture = dir.path(QStringLiteral("images/a.jpg"));
        const QString root = dir.path(QStringLiteral("cache/thumbnails"));
        write_test_picture(picture, {1200, 800});
        // Fills only the large folder, with an entry of 256 x 170. It is four times the 64 asked
        // for later, the very edge of what is accepted.
        QCOMPARE(thumbnail_for(picture, 256, root).from, thumbnail::origin::made);
        const QByteArray uri = file_uri(QFileInfo(picture).absoluteFilePath());
        const QString large = root + QStringLiteral("/large/") + thumbnail_file_name(uri);
        // QFile::copy makes no folders, and the call for 256 had no need of this one.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/normal")));
        QVERIFY(QFile::copy(large, root + QStringLiteral("/normal/") + thumbnail_file_name(uri)));
        const thumbnail taken = thumbnail_for(picture, 64, root);
        QCOMPARE(int(taken.from), int(thumbnail::origin::cache));
        const QSize stored = QImage(large, "png").size();
        // 170 * 64 / 256 is 42.5, so the expected height is left to fit_size and its rounding.
        QCOMPARE(taken.image.size(), fit_size(stored.width(), stored.height(), 64, 64));
    }

    void a_picture_changed_later_is_made_again()
    {
        work_dir dir;
        const QString picture = dir.path(QStringLiteral("images/a.jpg"));
        const QString root = dir.path(QStringLiteral("cache/thumbnails"));
        write_test_picture(picture, {600, 600});
        QCOMPARE(thumbnail_for(picture, 128, root).from, thumbnail::origin::made);
        // The shape changes from square to 2:1, so the size alone tells the new picture from the
        // old. The time is moved as well, because both writes could fall within one second.
        write_test_picture(picture, {600, 300});
        touch_later(picture);
        const thumbnail remade = thumbnail_for(picture, 128, root);
        QCOMPARE(remade.from, thumbnail::origin::made);
        QCOMPARE(remade.image.size(), QSize(128, 64));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc file has to be included here,
// after the class.
QTEST_MAIN(test_thumbnails)
#include "test_thumbnails.moc"
