// A picture turned by hand a quarter, in the editor: losslessly in its own format, undone and
// made again byte for byte through the history, one file for every record that lists it.

#include "tests/testing/editor_case.h"
#include "tests/testing/records.h"
#include "store/archive_store.h"
#include "ui/picture_label.h"
#include "viewer/viewer_hub.h"
#include "viewer/viewer_window.h"

#include <QColorSpace>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <turbojpeg.h>

#include <memory>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a caller to whom
// this matters must check for it.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. It is closed on return, so the next reader finds all the bytes.
void write_file(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// The seed is fixed, so each run gets the same picture. Red grows to the right and blue downwards
// (x = 160 of 320 gives 127), so a turn the wrong way or a mirrored picture cannot match. Green is
// noise, which would show any second lossy encoding. Alpha runs from 128 to 255 and is lost in
// formats without it.
QImage noise(QSize size, QImage::Format format)
{
    QImage picture(size, QImage::Format_ARGB32);
    QRandomGenerator random{7};
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgba(x * 255 / size.width(), random.bounded(256), y * 255 / size.height(),
                                         128 + random.bounded(128)));
    return picture.convertToFormat(format);
}

// Takes a Format_RGB32 image, whose bytes lie in memory as blue, green, red and a spare one on a
// little-endian machine, which is what TJPF_BGRX describes. The subsampling decides how large the
// blocks are that a lossless turn has to move whole. A failure gives an empty array.
QByteArray jpeg_of(const QImage& rgb32, int subsampling)
{
    tjhandle encoder = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(encoder, rgb32.constBits(), rgb32.width(), int(rgb32.bytesPerLine()), rgb32.height(),
                                   TJPF_BGRX, &out, &size, subsampling, 90, 0);
    tjDestroy(encoder);
    // The library allocated the output, and it outlives the encoder. It is copied here before
    // tjFree releases it.
    QByteArray jpeg = failed ? QByteArray() : QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    return jpeg;
}

// libjpeg-turbo's own lossless quarter turn of a JPEG, decoded: the pixels a turn must give.
QImage library_turn(const QByteArray& jpeg, bool right)
{
    tjhandle handle = tjInitTransform();
    tjtransform transform{};
    // The library counts its turns clockwise, so a quarter to the left is 270 degrees.
    transform.op = right ? TJXOP_ROT90 : TJXOP_ROT270;
    // Makes the transform fail where the edge blocks are not whole, instead of leaving that edge
    // unturned. The result is then a null image, which equals no stored picture.
    transform.options = TJXOPT_PERFECT;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int failed = tjTransform(handle, reinterpret_cast<const unsigned char*>(jpeg.constData()), jpeg.size(), 1,
                                   &out, &size, &transform, 0);
    tjDestroy(handle);
    QImage turned;
    if (!failed)
        turned.loadFromData(out, int(size), "JPEG");
    tjFree(out);
    return turned.convertToFormat(QImage::Format_RGB32);
}

// Shortcuts answer only in the active window, so the window is brought forward first. That also
// decides which one gets the key when an editor and a viewer are both open. Ctrl is held unless
// the caller says otherwise.
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, key, modifiers);
}

}  // namespace

// Each test drives real windows by key and compares the files under ./images afterwards. The order
// is the same throughout: an editor_case first, then the picture file, then the record that lists
// it, and only then the window that shows it. Undo is judged by the file's bytes, the turn itself
// by its pixels.
class test_turning : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { configure_picture_reading(); }

    void a_turn_is_lossless_and_undone_byte_for_byte_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("right");
        QTest::newRow("JPEG, to the right") << "photo.jpg" << true;
        QTest::newRow("grey JPEG, to the left") << "grey.jpg" << false;
        QTest::newRow("16-bit PNG with alpha and a text, to the right") << "scan.png" << true;
        QTest::newRow("palette PNG, to the left") << "chart.png" << false;
    }
    void a_turn_is_lossless_and_undone_byte_for_byte()
    {
        QFETCH(QString, name);
        QFETCH(bool, right);
        editor_case c;
        const QString path = QStringLiteral("./images/") + name;
        QImage original;
        if (name == "photo.jpg") {
            // With 4:2:0 the blocks are 16 x 16, and 320 x 240 is exactly 20 by 15 of them, so the
            // turn can be lossless.
            write_file(path, jpeg_of(noise({320, 240}, QImage::Format_RGB32), TJSAMP_420));
        } else if (name == "grey.jpg") {
            write_file(path, jpeg_of(noise({320, 240}, QImage::Format_RGB32), TJSAMP_GRAY));
        } else {
            // PNG has no such blocks, so odd sides must turn as well. The text is there to show
            // that the turn keeps more than the pixels.
            original = noise({97, 61}, name == "scan.png" ? QImage::Format_RGBA64 : QImage::Format_Indexed8);
            original.setText(QStringLiteral("Title"), QStringLiteral("Harbour at dawn"));
            QVERIFY(original.save(path, "PNG"));
        }
        const QByteArray before = read_file(path);
        store_record(QStringLiteral("Harbour"), {name});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("Harbour"));
        const QSize shown_before = c.picture()->picture_size();

        press(c.editor, right ? Qt::Key_R : Qt::Key_L);
        const QByteArray turned = read_file(path);
        // An unreadable file would also differ from the old bytes, hence the check that it is not
        // empty.
        QVERIFY(!turned.isEmpty() && turned != before);
        if (name.endsWith(QStringLiteral(".jpg"))) {
            QImage stored(path);
            QCOMPARE(stored.convertToFormat(QImage::Format_RGB32), library_turn(before, right));
            QCOMPARE(stored.isGrayscale(), name == "grey.jpg");
        } else {
            const QImage stored(path);
            // Equal pixels would not be enough: a palette or 16-bit picture must not be stored in
            // another format.
            QCOMPARE(stored.format(), original.format());
            // A quarter turn only moves pixels, so Qt's own turn of the original can be compared
            // exactly.
            QCOMPARE(stored, original.transformed(QTransform().rotate(right ? 90 : -90)));
            QCOMPARE(stored.text(QStringLiteral("Title")), QStringLiteral("Harbour at dawn"));
        }
        // What is on show follows at once: the landscape picture now stands upright.
        QVERIFY(shown_before.width() > shown_before.height());
        QVERIFY(c.picture()->picture_size().width() < c.picture()->picture_size().height());

        press(c.editor, Qt::Key_Z);
        // The bytes themselves must return. A turn back could give the same pixels in a file that
        // differs.
        QCOMPARE(read_file(path), before);
        QCOMPARE(c.picture()->picture_size(), shown_before);
        press(c.editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(read_file(path), turned);
        // A box is recorded as its title, a bar and its text, as the refusal test below shows. No
        // such entry may speak of a turn here.
        QCOMPARE(c.ask.take().filter(QStringLiteral("|")).filter(QStringLiteral("turn")), QStringList());
    }

    // One file listed by two records is one picture: turned in one, it is turned in both.
    void a_file_two_records_list_turns_in_both()
    {
        editor_case c;
        write_file(QStringLiteral("./images/shared.jpg"), jpeg_of(noise({320, 240}, QImage::Format_RGB32), TJSAMP_420));
        store_record(QStringLiteral("First"), {"shared.jpg"});
        store_record(QStringLiteral("Second"), {"shared.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("First"));
        press(c.editor, Qt::Key_L);
        // The second record is opened only after the turn, so its picture must come from the
        // changed file.
        c.choose(QStringLiteral("Second"));
        QCOMPARE(c.picture()->picture_size().height() > c.picture()->picture_size().width(), true);
        QCOMPARE(QImage(QStringLiteral("./images/shared.jpg")).size(), QSize(240, 320));
    }

    // The viewer turns with r and l (and Ctrl+R, Ctrl+L); its turns are in the one history, which
    // an editor's Ctrl+Z takes back, the last first.
    void the_viewer_turns_and_an_editor_undoes_it()
    {
        editor_case c;
        const QString path = QStringLiteral("./images/pier.jpg");
        write_file(path, jpeg_of(noise({320, 240}, QImage::Format_RGB32), TJSAMP_420));
        const QByteArray before = read_file(path);
        store_record(QStringLiteral("Pier"), {"pier.jpg"});
        // Declared before the viewer that is given it, so it is still there when the viewer goes.
        viewer_hub hub;
        std::unique_ptr<viewer_window> viewer(new viewer_window({&c.root, &c.ask}, hub));
        viewer->show();
        viewer->show_record(store::view().front());
        press(viewer.get(), Qt::Key_R, Qt::NoModifier);
        const QByteArray right = read_file(path);
        QCOMPARE(QImage(path).size(), QSize(240, 320));
        press(viewer.get(), Qt::Key_L);
        // Right and then left gives the first pixels again. Only pixels are compared, as this is a
        // second turn and not an undo, and the file's bytes may differ.
        QCOMPARE(QImage(path), QImage::fromData(before, "JPEG"));
        // The viewer is gone before anything is undone, so its turns must live on in the history
        // without it.
        viewer.reset();

        // The first undo takes back the left turn and restores the bytes the right turn had
        // written; the second restores the file as it was before both.
        press(c.editor, Qt::Key_Z);
        QCOMPARE(read_file(path), right);
        press(c.editor, Qt::Key_Z);
        QCOMPARE(read_file(path), before);
    }

    // A picture that cannot be turned without loss is left as it is, and a box says why.
    void a_turn_that_would_lose_detail_is_refused()
    {
        editor_case c;
        const QString path = QStringLiteral("./images/odd.jpg");
        // 330 / 16 and 250 / 16 both leave a rest of 10, so neither side is made of whole blocks.
        write_file(path, jpeg_of(noise({330, 250}, QImage::Format_RGB32), TJSAMP_420));
        const QByteArray before = read_file(path);
        store_record(QStringLiteral("Odd"), {"odd.jpg"});
        c.click("button_list_records_admin");
        c.choose(QStringLiteral("Odd"));
        // Empties the list of boxes, so that the comparison below sees only what the turn brings
        // up.
        c.ask.take();
        press(c.editor, Qt::Key_R);
        QCOMPARE(c.ask.take(), QStringList{QStringLiteral(
                                   "Turn the picture|The picture cannot be turned: its sides are not whole blocks, so a "
                                   "turn would lose detail.")});
        QCOMPARE(read_file(path), before);
    }
};

QTEST_MAIN(test_turning)
#include "test_turning.moc"
