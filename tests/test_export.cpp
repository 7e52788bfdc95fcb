// A record taken out of the archive as a folder: names, files, bytes, places, the album's
// pages, the text file, and what a cancel, a kill, a full or read-only disk leave behind.
#include "archive/album_pages.h"
#include "archive/export_folder.h"
#include "archive/export_names.h"
#include "archive/record_export.h"
#include "tests/testing/fixture.h"
#include "tests/testing/generated_pictures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <exiv2/exiv2.hpp>

#include <csignal>
#include <unistd.h>

namespace {

// Switches this same program from test run to worker: the kill test sets it to its working folder
// for the child process, and main looks at it before running any test.
const char* const killed_worker_variable = "KESTROVA_EXPORT_KILLED_WORKER";

// The file is flushed and closed when `file` goes out of scope, so the bytes are on disk once this
// returns. A failed QVERIFY marks the test as failed but returns from this helper only; the caller
// goes on.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives the same empty array as an empty file. Comparisons against
// expected text still catch a missing file, because that text is not empty.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds to the metadata the file already has: the existing Exif and XMP are read, extended and
// written back, so camera tags put in earlier survive. The same latitude goes into both blocks,
// since an export has to deal with places in either of them.
void add_places(const QString& path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // An empty rational value first fixes the type, so that the string set next is parsed as three
    // fractions: degrees, minutes, seconds.
    exif["Exif.GPSInfo.GPSLatitude"] = Exiv2::URationalValue();
    exif["Exif.GPSInfo.GPSLatitude"].setValue("52/1 13/1 30/1");
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = Exiv2::URationalValue();
    exif["Exif.GPSInfo.GPSLongitude"].setValue("21/1 0/1 42/1");
    image->setExifData(exif);
    Exiv2::XmpData xmp = image->xmpData();
    // The same latitude as in the Exif block, written as degrees and decimal minutes: 13 minutes
    // 30 seconds is 13.5 minutes.
    xmp["Xmp.exif.GPSLatitude"] = "52,13.5N";
    image->setXmpData(xmp);
    image->writeMetadata();
}

// The Exif and XMP keys of a picture file.
QStringList metadata_keys(const QString& path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    QStringList keys;
    for (const auto& datum : image->exifData())
        keys << QString::fromStdString(datum.key());
    for (const auto& datum : image->xmpData())
        keys << QString::fromStdString(datum.key());
    return keys;
}

// One key left in either block is enough. The test is on the key's prefix, so references, altitude
// or time stamps in the GPS group count as places just as coordinates do.
bool holds_places(const QString& path)
{
    for (const QString& key : metadata_keys(path))
        if (key.startsWith(QLatin1String("Exif.GPSInfo.")) || key.startsWith(QLatin1String("Xmp.exif.GPS")))
            return true;
    return false;
}

// Every entry under a folder, hidden ones too, relative to it.
QStringList everything_in(const QString& folder)
{
    QStringList found;
    // An absolute top makes the iterator return absolute paths, which relativeFilePath then cuts
    // down to entries such as "Summer trip/index.html".
    const QDir top(QFileInfo(folder).absoluteFilePath());
    QDirIterator it(top.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << top.relativeFilePath(it.next());
    // QDirIterator promises no order, so the list is sorted to be comparable and to give a stable
    // fingerprint. A folder that does not exist gives an empty list.
    found.sort();
    return found;
}

// The files directly in a folder, sorted.
QStringList files_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A fingerprint of the archive's images folder: names and contents.
QByteArray images_fingerprint()
{
    // Depends on everything_in being sorted: the same files in another order would give another
    // hash. The path is relative, so the current folder must be the one the test's images were
    // written to.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : everything_in(QStringLiteral("images"))) {
        hash.addData(name.toUtf8());
        hash.addData(read_file(QStringLiteral("images/") + name));
    }
    return hash.result();
}

// The record the table exports: a landscape JPEG that says where it was taken, a PNG and a
// portrait JPEG.
archive_record summer_record(const QString& title = QStringLiteral("Summer trip"))
{
    // The pictures are written to disk on each call, before the record that names them is built.
    // The order for the lake matters: add_places runs last and keeps the camera tags. It is the
    // only one of the three that add_places touches, so the others show what happens to pictures
    // without places.
    write_jpeg(QStringLiteral("images/lake.jpg"), test_picture(QSize(2000, 1500)), 90, false);
    add_camera_metadata(QStringLiteral("images/lake.jpg"), camera_tags{});
    add_places(QStringLiteral("images/lake.jpg"));
    write_test_picture(QStringLiteral("images/map.png"), QSize(300, 200), QColor(200, 60, 40));
    write_jpeg(QStringLiteral("images/tower.jpg"), test_picture(QSize(1000, 3000), QColor(20, 160, 90)), 90, false);
    return archive_record(7, QStringLiteral("14.07.2024"), title,
                          QStringLiteral("We went to the lake.\n\nThe tower, then the old map."),
                          QStringLiteral("./images/lake.jpg, ./images/map.png, ./images/tower.jpg"), 7);
}

// Passed wherever a test does not cancel. One constant can serve them all because nothing can set
// it.
const std::atomic<bool> never_stopped{false};

// A file system of `size` mounted over `folder`, read-only when asked, for as long as it lives;
// not there when the machine does not let the test mount one.
struct small_mount {
    QString folder;
    bool mounted = false;
    small_mount(const QString& at, const QString& size, bool read_only) : folder(at)
    {
        // The mount point has to exist before mounting. The options are joined with commas, for
        // instance "size=100k,ro".
        QDir().mkpath(folder);
        QStringList options{QStringLiteral("size=") + size};
        if (read_only)
            options << QStringLiteral("ro");
        // Only exit code 0 counts. QProcess::execute returns a negative number when the program
        // cannot be started or crashes, so a machine without the command and one that refuses the
        // mount both end up with `mounted` false.
        mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                              options.join(u','), QStringLiteral("tmpfs"), folder}) == 0;
    }
    // Unmounts only what the constructor really mounted. The object must therefore be destroyed
    // before the folder around it is removed, which the order of declaration in the test takes
    // care of.
    ~small_mount()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {folder});
    }
};

// The worker the kill test starts: it exports the record and kills itself after the second
// picture is written.
int run_killed_worker(const QString& folder)
{
    // The record's paths and "out" are relative, so the worker has to enter the test's folder
    // before it does anything else.
    QDir::setCurrent(folder);
    const archive_record record(7, QStringLiteral("14.07.2024"), QStringLiteral("Summer trip"), QString(),
                                QStringLiteral("./images/lake.jpg, ./images/map.png, ./images/tower.jpg"), 7);
    export_record(record, {}, QStringLiteral("out"),
                  [](int done, int) {
                      // SIGKILL cannot be caught and runs no destructors, so nothing in the export
                      // gets a chance to tidy up. That is what sets this apart from a cancel.
                      if (done == 2)
                          ::raise(SIGKILL);
                  },
                  never_stopped);
    // Reached only when the export came to its end without the kill. The parent expects a crash,
    // so this normal exit makes its check fail.
    return 3;
}

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the test of
// the same name, which then runs once per row and reads its columns with QFETCH. The tests with
// files each make their own work_dir and use paths relative to it.
class test_export : public QObject {
    Q_OBJECT

private slots:
    void folder_names_are_safe_and_short_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Summer trip" << "Summer trip";
        QTest::newRow("slash") << "2024/07 lake" << "2024_07 lake";
        // Leading dots are dropped and nothing remains, so the fallback name is used, as for an
        // empty title.
        QTest::newRow("dot dot") << ".." << "Record";
        // The leading ".." goes and each slash becomes an underscore. The inner ".." may stay,
        // because without a separator it is only part of a name.
        QTest::newRow("climbing out") << "../../etc" << "_.._etc";
        QTest::newRow("hidden") << ".secret" << "secret";
        // A run of control characters becomes one space: \x01\x7f stands between c and d, and the
        // result has a single space there. The literal is split before the d because d is a hex
        // digit and would otherwise be read as part of the \x7f escape.
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x01\x7f" "d") << "a b c d";
        QTest::newRow("only control characters") << QStringLiteral("\x01\x02\n") << "Record";
        QTest::newRow("empty") << "" << "Record";
        // These are replaced one for one and not merged like control characters: the six after the
        // c give six underscores.
        QTest::newRow("other systems' characters") << "a:b*c?\"<>|\\" << "a_b_c______";
        QTest::newRow("trailing dots and spaces") << "end. . " << "end";
        // Windows reserves names such as CON for devices, in any letter case, so an underscore is
        // added to make it an ordinary name.
        QTest::newRow("device name") << "con" << "con_";
        QTest::newRow("10 MB") << QString(10 * 1024 * 1024, u'x') << QString(exported_name_length, u'x');
        // Cut after 63 characters, the 64th is the first half of a pair: the pair goes whole.
        QTest::newRow("not splitting a pair") << QString(63, u'y') + QStringLiteral("\U0001F600z")
                                               << QString(63, u'y');
    }
    void folder_names_are_safe_and_short()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(safe_folder_name(title), name);
    }

    void picture_names_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("as_jpeg");
        QTest::addColumn<QString>("name");
        // The number has at least two digits, even for a record of three pictures, and is followed
        // by the stored file name without its folder.
        QTest::newRow("as stored") << 1 << 3 << "./images/map.png" << false << "01 map.png";
        // A fitted picture is written as JPEG whatever it was before, so the extension is replaced
        // and not added to.
        QTest::newRow("fitted") << 2 << 3 << "./images/map.png" << true << "02 map.jpg";
        // The width follows the count: 120 pictures need three digits, so the seventh becomes 007
        // and sorting by name keeps the record's order.
        QTest::newRow("hundreds") << 7 << 120 << "./images/a b.jpg" << false << "007 a b.jpg";
        QTest::newRow("no extension") << 1 << 1 << "./images/scan" << false << "01 scan";
        QTest::newRow("dot first") << 1 << 1 << "./images/.hidden.jpg" << false << "01 hidden.jpg";
        QTest::newRow("control characters") << 1 << 1 << QStringLiteral("./images/a\nb.jpg") << false << "01 a b.jpg";
    }
    void picture_names()
    {
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(QString, stored);
        QFETCH(bool, as_jpeg);
        QFETCH(QString, name);
        QCOMPARE(exported_picture_name(position, count, stored, as_jpeg), name);
    }

    void album_texts_are_escaped_and_paragraphs_kept()
    {
        // A single line break becomes <br>, a run of empty lines is one paragraph break, and the
        // closing \r\n leaves no empty paragraph behind.
        QCOMPARE(html_paragraphs(QStringLiteral("One\nline <b>\n\n\nTwo & 'three'\r\n")),
                 QStringLiteral("<p>One<br>\nline &lt;b&gt;</p>\n<p>Two &amp; &#39;three&#39;</p>\n"));
        const album_record album{QStringLiteral("<script>alert(1)</script>"), QStringLiteral("01.01.2024"),
                                 QStringLiteral("\"quoted\""),
                                 {{QStringLiteral("01 a#?%.jpg"), QStringLiteral("thumbnails/01.jpg"), QSize(10, 8)}}};
        const QString index = album_index_page(album);
        QVERIFY(!index.contains(QLatin1String("<script")));
        QVERIFY(index.contains(QLatin1String("<h1>&lt;script&gt;alert(1)&lt;/script&gt;</h1>")));
        // Picture pages lie one folder below the pictures, hence the "../" in the address, and
        // their index counts from 0. With one picture in the album the first page is also the
        // last, so it must have no link to a next one.
        const QString page = album_picture_page(album, 0);
        // A name with # ? % still leads to its file.
        QVERIFY2(page.contains(QLatin1String("src=\"../01%20a%23%3F%25.jpg\"")), qPrintable(page));
        QVERIFY(!page.contains(QLatin1String("rel=\"next\"")));
    }

    void exports_the_record_as_asked_data()
    {
        QTest::addColumn<int>("long_side");
        QTest::addColumn<bool>("leave_out_places");
        QTest::newRow("as stored") << 0 << false;
        QTest::newRow("as stored, without places") << 0 << true;
        QTest::newRow("fitted to 1280") << 1280 << false;
        QTest::newRow("fitted to 2048, without places") << 2048 << true;
    }
    void exports_the_record_as_asked()
    {
        QFETCH(int, long_side);
        QFETCH(bool, leave_out_places);
        work_dir dir;
        const archive_record record = summer_record();
        const QByteArray archive_before = images_fingerprint();
        QDir().mkdir(QStringLiteral("out"));
        QList<int> told;
        // The progress call has to come once for each picture, in order, with the full total. A
        // QCOMPARE that fails inside the lambda leaves only the lambda, but the test is still
        // marked as failed.
        const export_outcome outcome = export_record(record, {long_side, leave_out_places}, QStringLiteral("out"),
                                                     [&](int done, int total) {
                                                         QCOMPARE(total, 3);
                                                         told << done;
                                                     },
                                                     never_stopped);
        QCOMPARE(told, QList<int>({1, 2, 3}));
        QVERIFY(!outcome.cancelled);
        QCOMPARE(outcome.left_out, QStringList());
        QCOMPARE(outcome.folder, QStringLiteral("out/Summer trip"));
        // The pattern keeps entries without a slash, that is the top level of "out". Hidden
        // entries are listed too, so an unfinished folder left beside the finished one would show
        // up here.
        QCOMPARE(everything_in(QStringLiteral("out")).filter(QRegularExpression(QStringLiteral("^[^/]*$"))),
                 QStringList({QStringLiteral("Summer trip")}));

        const bool fitted = long_side > 0;
        const QStringList sources{QStringLiteral("lake.jpg"), QStringLiteral("map.png"), QStringLiteral("tower.jpg")};
        const QStringList names{QStringLiteral("01 lake.jpg"), fitted ? QStringLiteral("02 map.jpg") : QStringLiteral("02 map.png"),
                                QStringLiteral("03 tower.jpg")};
        // The list is exact, so a stray file fails the test. The subfolders for pages and
        // thumbnails are not in it, as files_in returns files only.
        QCOMPARE(files_in(outcome.folder),
                 QStringList(names) << QStringLiteral("index.html") << QStringLiteral("record.txt"));
        const QList<QSize> stored_sizes{QSize(2000, 1500), QSize(300, 200), QSize(1000, 3000)};
        for (int i = 0; i < 3; ++i) {
            const QString source = QStringLiteral("images/") + sources[i];
            const QString copy = outcome.folder + u'/' + names[i];
            QImageReader reader(copy);
            if (fitted) {
                QCOMPARE(reader.format(), QByteArray("jpeg"));
                QCOMPARE(reader.size(), size_for_sending(stored_sizes[i], long_side));
            } else if (!leave_out_places || !holds_places(source)) {
                QCOMPARE(read_file(copy), read_file(source));
            } else {
                // Taking the places out changes the file's bytes, so the decoded pixels are
                // compared instead. They must be identical, which a second JPEG compression would
                // not normally give.
                QCOMPARE(QImage(copy), QImage(source));
            }
        }
        // Where the lake was photographed: kept unless asked to leave it out; the camera stays.
        const QString lake = outcome.folder + QStringLiteral("/01 lake.jpg");
        QCOMPARE(holds_places(lake), !leave_out_places);
        // Holds in all four rows: neither fitting nor leaving out the places may drop the rest of
        // the camera's metadata.
        QVERIFY(metadata_keys(lake).contains(QStringLiteral("Exif.Image.Model")));

        QCOMPARE(QString::fromUtf8(read_file(outcome.folder + QStringLiteral("/record.txt"))),
                 QStringLiteral("Title: Summer trip\nDate: 14.07.2024\n\nDescription:\nWe went to the lake.\n\n"
                                "The tower, then the old map.\n\nPictures:\n%1\n%2\n%3\n")
                     .arg(names[0], names[1], names[2]));
        const QString index = QString::fromUtf8(read_file(outcome.folder + QStringLiteral("/index.html")));
        QStringList thumbnails;
        // Collects each link with the thumbnail inside it, in page order, as "pages/01.html
        // thumbnails/01.jpg". A thumbnail that leads to the wrong page is caught, not just a
        // missing one.
        for (const QRegularExpressionMatch& match :
             QRegularExpression(QStringLiteral("<a href=\"(pages/[^\"]+)\"><img src=\"(thumbnails/[^\"]+)\"")).globalMatch(index))
            thumbnails << match.captured(1) + u' ' + match.captured(2);
        QCOMPARE(thumbnails, QStringList({QStringLiteral("pages/01.html thumbnails/01.jpg"),
                                          QStringLiteral("pages/02.html thumbnails/02.jpg"),
                                          QStringLiteral("pages/03.html thumbnails/03.jpg")}));
        for (int i = 0; i < 3; ++i) {
            const QSize thumbnail = QImageReader(outcome.folder + QStringLiteral("/thumbnails/0%1.jpg").arg(i + 1)).size();
            QCOMPARE(thumbnail, size_for_sending(stored_sizes[i], album_thumbnail_side));
        }
        QCOMPARE(files_in(outcome.folder + QStringLiteral("/pages")),
                 QStringList({QStringLiteral("01.html"), QStringLiteral("02.html"), QStringLiteral("03.html")}));
        // Exporting only reads the archive: names and contents under images must be the same as
        // before, also when places were left out of the copies.
        QCOMPARE(images_fingerprint(), archive_before);
    }

    void missing_and_unreadable_pictures_are_named_and_left_out()
    {
        work_dir dir;
        write_test_picture(QStringLiteral("images/kept.png"), QSize(64, 48));
        write_file(QStringLiteral("images/broken.jpg"), QByteArray("not a picture at all"));
        const archive_record record(3, QStringLiteral("01.02.2024"), QStringLiteral("Gaps"), QString(),
                                    QStringLiteral("./images/gone.jpg, ./images/kept.png, ./images/broken.jpg"), 3);
        QDir().mkdir(QStringLiteral("out"));
        // The second round finds the first one's folder in place and gets another name, so the
        // checks go through outcome.folder. The broken file has to be left out in both rounds,
        // although in the first its bytes could simply have been copied.
        for (const int long_side : {0, 1280}) {
            const export_outcome outcome = export_record(record, {long_side, false}, QStringLiteral("out"), {}, never_stopped);
            QCOMPARE(outcome.pictures, 1);
            // The reasons come in the record's order, the missing first picture before the broken
            // third, and each starts with the path as stored in the record.
            QCOMPARE(outcome.left_out.size(), 2);
            QVERIFY(outcome.left_out[0].startsWith(QLatin1String("./images/gone.jpg: the file does not exist")));
            QVERIFY(outcome.left_out[1].startsWith(QLatin1String("./images/broken.jpg: ")));
            // Numbered by its place in the record, so that a gap shows where a picture was.
            QVERIFY(QFile::exists(outcome.folder + (long_side ? QStringLiteral("/02 kept.jpg") : QStringLiteral("/02 kept.png"))));
            const QString text = QString::fromUtf8(read_file(outcome.folder + QStringLiteral("/record.txt")));
            // The text file repeats the same reasons, one to a line under its own heading, so the
            // folder itself tells what is not in it.
            QVERIFY(text.contains(QStringLiteral("\nLeft out:\n") + outcome.left_out.join(u'\n') + u'\n'));
        }
    }

    void an_existing_folder_is_never_written_over()
    {
        work_dir dir;
        const archive_record record = summer_record();
        QDir().mkpath(QStringLiteral("out/Summer trip"));
        write_file(QStringLiteral("out/Summer trip/mine.txt"), "the user's own");
        // The first free number is taken, counting from 2: the user's folder has the plain name,
        // this export gets "(2)" and the next one "(3)", since "(2)" exists by then.
        const export_outcome second = export_record(record, {}, QStringLiteral("out"), {}, never_stopped);
        const export_outcome third = export_record(record, {}, QStringLiteral("out"), {}, never_stopped);
        QCOMPARE(second.folder, QStringLiteral("out/Summer trip (2)"));
        QCOMPARE(third.folder, QStringLiteral("out/Summer trip (3)"));
        QCOMPARE(everything_in(QStringLiteral("out/Summer trip")), QStringList({QStringLiteral("mine.txt")}));
        QCOMPARE(read_file(QStringLiteral("out/Summer trip/mine.txt")), QByteArray("the user's own"));
    }

    void a_hostile_title_names_a_safe_folder_and_is_shown_whole()
    {
        work_dir dir;
        const QString title = QStringLiteral("../<script>alert('x')</script>\x01/") + QString(10 * 1024 * 1024, u'w');
        const archive_record record = summer_record(title);
        QDir().mkdir(QStringLiteral("out"));
        const export_outcome outcome = export_record(record, {}, QStringLiteral("out"), {}, never_stopped);
        // Traced: the leading dots go, each slash and angle bracket becomes an underscore and \x01
        // a space. That makes 30 characters, and 34 of the w's fill the name up to the limit of
        // 64.
        QCOMPARE(outcome.folder, QStringLiteral("out/__script_alert('x')__script_ _") + QString(34, u'w'));
        const QString index = QString::fromUtf8(read_file(outcome.folder + QStringLiteral("/index.html")));
        // Only the folder name is shortened. The index page carries the full title of over ten
        // million characters, escaped, so no tag from it can take effect.
        QVERIFY(index.contains(html_escaped(title)));
        QVERIFY(!index.contains(QLatin1String("<script")));
        // Each picture's page names the album by the start of its title only.
        QVERIFY(read_file(outcome.folder + QStringLiteral("/pages/01.html")).size() < 10000);
    }

    void a_cancel_at_any_moment_leaves_nothing_data()
    {
        QTest::addColumn<int>("long_side");
        QTest::newRow("as stored") << 0;
        QTest::newRow("fitted") << 1280;
    }
    void a_cancel_at_any_moment_leaves_nothing()
    {
        QFETCH(int, long_side);
        work_dir dir;
        const archive_record record = summer_record();
        QDir().mkdir(QStringLiteral("out"));
        // A new seed for each run tries other moments over time; it is part of the failure
        // message, so a failing sequence of choices can be repeated.
        const quint32 seed = QRandomGenerator::system()->generate();
        QRandomGenerator random(seed);
        for (int round = 0; round < 8; ++round) {
            // Before the first picture is done, after one of them, or after the last of them,
            // from the progress call or from another thread at a random moment.
            const int after = random.bounded(0, 4);
            // `after` is 0 to 3. At 0 the flag is up before the export starts; 1, 2 or 3 raise it
            // from the progress call for that picture.
            std::atomic<bool> stop{after == 0};
            const bool from_thread = random.bounded(2) == 1;
            std::thread stopper;
            if (from_thread)
                stopper = std::thread([&stop, wait = random.bounded(0, 30000)] {
                    ::usleep(static_cast<useconds_t>(wait));
                    stop = true;
                });
            const export_outcome outcome = export_record(record, {long_side, false}, QStringLiteral("out"),
                                                         [&](int done, int) {
                                                             // A stop after the third of three pictures still
                                                             // counts: in a round without the thread the export
                                                             // must end as cancelled even then.
                                                             if (done == after)
                                                                 stop = true;
                                                         },
                                                         stop);
            // Must come before the checks, which return on failure: destroying a std::thread that
            // is still joinable ends the program, and the thread holds a reference to this round's
            // `stop`.
            if (stopper.joinable())
                stopper.join();
            const QString said = QStringLiteral("seed %1, round %2").arg(seed).arg(round);
            if (outcome.cancelled) {
                // Hidden entries are included, so the unfinished folder has to be gone by the time
                // the export returns.
                QVERIFY2(everything_in(QStringLiteral("out")).isEmpty(), qPrintable(said));
            } else {
                // The thread's moment came after the end: the whole folder stands.
                QVERIFY2(from_thread, qPrintable(said));
                // Three pictures, index.html and record.txt. The folder is then removed, because
                // the next round expects "out" to be empty.
                QCOMPARE(files_in(outcome.folder).size(), 5);
                QDir(outcome.folder).removeRecursively();
            }
        }
    }

    void a_kill_in_the_middle_leaves_nothing_the_next_export_keeps()
    {
        work_dir dir;
        // Called for the files it writes; the worker builds its own record with the same title and
        // paths.
        summer_record();
        QDir().mkdir(QStringLiteral("out"));
        QProcess worker;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the present environment, so the child keeps settings it may need,
        // such as the Qt platform to use.
        environment.insert(QString::fromLatin1(killed_worker_variable), dir.path());
        worker.setProcessEnvironment(environment);
        worker.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(worker.waitForFinished(60000));
        // Tells the kill from a normal end: had the worker finished its export, it would have
        // returned 3 and the status would be NormalExit.
        QCOMPARE(worker.exitStatus(), QProcess::CrashExit);
        // Nothing under a name a person sees; the hidden unfinished folder...
        const QStringList left = QDir(QStringLiteral("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left.size(), 1);
        QVERIFY(left[0].startsWith(QLatin1String(unfinished_export_prefix)));
        // Proves that the kill came in the middle: the first picture was already written, into the
        // hidden folder.
        QVERIFY(QDir(QStringLiteral("out/") + left[0]).entryList(QDir::Files).contains(QStringLiteral("01 lake.jpg")));
        // ... goes with the next export there, and a running export's folder stays.
        export_folder running(QStringLiteral("out"));
        export_record(summer_record(), {}, QStringLiteral("out"), {}, never_stopped);
        // Two entries only: the killed worker's folder is gone and the running one is untouched.
        // The new folder has the plain title without a number, so the killed export had not taken
        // that name.
        QCOMPARE(QDir(QStringLiteral("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({QFileInfo(running.hidden_path()).fileName(), QStringLiteral("Summer trip")}));
    }

    void a_folder_that_cannot_be_written_is_said_and_left_clean_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // The reasons are the C library's English texts for the system's error codes, so the error
        // must pass on what the system said.
        QTest::newRow("missing") << "missing" << "No such file or directory";
        QTest::newRow("read-only") << "read-only" << "Read-only file system";
        QTest::newRow("full") << "full" << "No space left on device";
    }
    void a_folder_that_cannot_be_written_is_said_and_left_clean()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        work_dir dir;
        const archive_record record = summer_record();
        // Declared after `dir` and so destroyed before it: the file system is unmounted before the
        // working folder goes, also when a check fails or the row is skipped.
        std::optional<small_mount> mount;
        if (kind != QLatin1String("missing")) {
            // Too small for the record's pictures.
            mount.emplace(dir.path(QStringLiteral("out")), QStringLiteral("100k"), kind == QLatin1String("read-only"));
            if (!mount->mounted)
                QSKIP("this machine does not let the test mount a small file system");
        }
        const QByteArray archive_before = images_fingerprint();
        try {
            export_record(record, {}, QStringLiteral("out"), {}, never_stopped);
            QFAIL("the export said nothing");
        } catch (const std::runtime_error& error) {
            // Only the end of the message is fixed, which leaves its beginning free to say what
            // was being written.
            QVERIFY2(QString::fromUtf8(error.what()).endsWith(reason), error.what());
        }
        // What was begun on the full disk must be removed again, hidden folder included. The
        // missing row has no folder to look into.
        if (kind != QLatin1String("missing"))
            QCOMPARE(everything_in(QStringLiteral("out")), QStringList());
        QCOMPARE(images_fingerprint(), archive_before);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Has to come before the tests: the child inherits the variable, and without this branch it
    // would run the whole suite and start a child of its own. It comes after the application
    // object, which the worker gets as well.
    if (const QByteArray folder = qgetenv(killed_worker_variable); !folder.isEmpty())
        return run_killed_worker(QString::fromLocal8Bit(folder));
    test_export tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_export.moc"
