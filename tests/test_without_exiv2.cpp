// The program when its Exiv2 module is missing beside it: each use of Exiv2 says so, naming the
// file, and nothing is stored or shown as if the picture had no metadata. A library of the
// module's name in the working folder (the archive) or the folder above it is never loaded.
#include "tests/testing/fixture.h"
#include "tests/testing/generated_pictures.h"
#include "tests/testing/importing.h"
#include "archive/picture_information.h"
#include "pictures/exiv2_module.h"
#include "pictures/thumbnail_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

class test_without_exiv2 : public QObject {
    Q_OBJECT
private slots:
    void every_use_says_so()
    {
        // The working folder (the archive) inside a folder of this test's own, so that the
        // folder above it can be planted too.
        const QTemporaryDir above;
        const QByteArray temporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(above.path()));
        work_dir dir;
        if (temporary.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", temporary);
        // Planted where an archive's owner, or anyone who can write there, could leave it.
        for (const QString& folder : {dir.path(), above.path()})
            QVERIFY(QFile::copy(QStringLiteral(KESTROVA_PLANTED_MODULE), folder + QStringLiteral("/libkestrova_exiv2.so")));
        const QString module = QCoreApplication::applicationDirPath() + QStringLiteral("/libkestrova_exiv2.so");
        const QString picture = dir.path(QStringLiteral("a.jpg"));
        write_test_picture(picture, {1200, 800});
        add_camera_metadata(picture, {});
        // A green Exif thumbnail in a blue picture, as large as the grid asks.
        set_exif_thumbnail(picture, {192, 128}, QColor(0, 255, 0));

        captured_output errors(2);
        QString refused;
        try {
            import_picture(picture);
        } catch (const std::runtime_error& error) {
            refused = QString::fromUtf8(error.what());
        }
        const QString problem = exiv2_module_problem();
        QVERIFY2(problem.contains(module) && problem.contains(QStringLiteral("No such file or directory")),
                 qPrintable(problem));
        QCOMPARE(refused, QStringLiteral("cannot import %1: its metadata cannot be read (%2)").arg(picture, problem));
        QCOMPARE(QDir(dir.path(QStringLiteral("images"))).entryList(QDir::Files | QDir::Hidden), QStringList());

        QCOMPARE(read_picture_information(picture), (picture_information{{}, problem}));

        const thumbnail made = thumbnail_for(picture, 128, dir.path(QStringLiteral("cache/thumbnails")));
        QCOMPARE(made.from, thumbnail::origin::made);
        QCOMPARE(made.image.size(), QSize(128, 85));
        const QColor middle = made.image.pixelColor(64, 42);
        QVERIFY2(middle.green() < 200 && middle.blue() > 100, qPrintable(middle.name()));

        // Said once, however often Exiv2 was wanted.
        QCOMPARE(errors.text().count(problem), 1);
        QVERIFY(!QFile::exists(dir.path(QStringLiteral("planted-module-ran"))));
    }
};

QTEST_MAIN(test_without_exiv2)
#include "test_without_exiv2.moc"
