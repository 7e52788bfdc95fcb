// The photo book: which pictures share a page, and the PDF read back by poppler's tools: the
// title and the whole description as text, the pictures in order at their pixel sizes, the
// fonts embedded, and nothing left behind by a cancel.
#include "archive/photo_book.h"
#include "tests/testing/fixture.h"
#include "tests/testing/generated_pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// Waits up to a minute for the tool. A tool that cannot start, hangs or exits with an error gives
// an empty string, so the failure shows in the caller's comparison and not here.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Every run of white space becomes one space. The line and page breaks pdftotext puts between
// words then cannot make two equal texts differ.
QString words(const QString& text)
{
    return text.simplified();
}

// The sizes pdfimages lists, in the order of the file.
QList<QSize> image_sizes(const QString& pdf)
{
    QList<QSize> sizes;
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n');
    // The first two lines are the table's heading and its rule. Empty output from a failed run
    // leaves no lines here, and so an empty list.
    for (const QString& line : lines.mid(2)) {
        const QStringList fields = line.simplified().split(u' ');
        // Fields 2, 3 and 4 are type, width and height. Rows of another type, such as a
        // transparency mask listed as smask, are passed over, and the length check drops the blank
        // last line.
        if (fields.size() > 5 && fields[2] == QLatin1String("image"))
            sizes << QSize(fields[3].toInt(), fields[4].toInt());
    }
    return sizes;
}

const std::atomic<bool> never_stopped{false};

}  // namespace

class test_photo_book : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, the page plan's too. pdfimages and
        // pdffonts come in the same package as pdftotext, so one lookup stands for the three.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils is not installed (scripts/install-deps)");
    }

    void pictures_share_a_page_when_both_are_wide_data()
    {
        // One letter a picture, L for wide and P for tall. In the expected text a space parts the
        // pages and each digit is a picture's index, so "01 2" is two pages, the first with
        // pictures 0 and 1.
        QTest::addColumn<QString>("shapes");
        QTest::addColumn<QString>("pages");
        QTest::newRow("none") << "" << "";
        QTest::newRow("one wide") << "L" << "0";
        QTest::newRow("three wide") << "LLL" << "01 2";
        QTest::newRow("tall first") << "PLL" << "0 12";
        // Only neighbours may share a page: the two wide pictures stay apart, because joining them
        // would move picture 2 ahead of picture 1.
        QTest::newRow("tall between") << "LPL" << "0 1 2";
        QTest::newRow("all tall") << "PP" << "0 1";
    }
    void pictures_share_a_page_when_both_are_wide()
    {
        QFETCH(QString, shapes);
        QFETCH(QString, pages);
        std::vector<bool> landscape;
        for (const QChar shape : shapes)
            landscape.push_back(shape == u'L');
        QStringList planned;
        // The indexes are written without a separator, so a row of this table must stay below
        // eleven pictures to be read unambiguously.
        for (const std::vector<int>& page : book_page_plan(landscape)) {
            QString indexes;
            for (const int i : page)
                indexes += QString::number(i);
            planned << indexes;
        }
        QCOMPARE(planned.join(u' '), pages);
    }

    void the_book_holds_the_whole_text_and_every_picture_in_order()
    {
        work_dir dir;
        write_jpeg(QStringLiteral("images/a.jpg"), test_picture(QSize(1200, 800)), 90, false);
        write_test_picture(QStringLiteral("images/b.png"), QSize(900, 600), QColor(200, 60, 40));
        write_jpeg(QStringLiteral("images/c.jpg"), test_picture(QSize(600, 1000), QColor(20, 160, 90)), 90, false);
        write_jpeg(QStringLiteral("images/d.jpg"), test_picture(QSize(3000, 6000), QColor(90, 20, 160)), 90, false);
        // A description of several pages, each paragraph's words numbered so a lost line shows.
        QStringList paragraphs;
        // 40 paragraphs of 60 words give 2400 words from w0x0 to w39x59, no two alike, so a lost,
        // doubled or moved word cannot pass for another.
        for (int p = 0; p < 40; ++p) {
            QStringList line;
            for (int w = 0; w < 60; ++w)
                line << QStringLiteral("w%1x%2").arg(p).arg(w);
            paragraphs << line.join(u' ');
        }
        const QString description = paragraphs.join(QStringLiteral("\n\n"));
        // Five pictures are listed and gone.jpg was never written: four must reach the book and
        // one must be reported. The title holds < > and &, which would be lost or changed if it
        // were taken for markup.
        const archive_record record(1, QStringLiteral("14.07.2024"), QStringLiteral("Summer <by> the lake & sea"), description,
                                    QStringLiteral("./images/a.jpg, ./images/b.png, ./images/gone.jpg, ./images/c.jpg, ./images/d.jpg"), 1);
        const export_outcome outcome = write_photo_book(record, QStringLiteral("book.pdf"), {}, never_stopped);
        QCOMPARE(outcome.pictures, 4);
        QCOMPARE(outcome.left_out, QStringList({QStringLiteral("./images/gone.jpg: the file does not exist")}));

        const QString text = words(run(QStringLiteral("pdftotext"), {QStringLiteral("book.pdf"), QStringLiteral("-")}));
        QVERIFY(text.startsWith(QLatin1String("Summer <by> the lake & sea 14.07.2024")));
        // Every word of the description, in order (a page break may fall between any two).
        const QStringList expected = words(description).split(u' ');
        const QStringList found = text.split(u' ');
        // The first word, w0x0, occurs nowhere else, so its place is where the description begins
        // after the title and date.
        const qsizetype start = found.indexOf(expected.first());
        QVERIFY(start >= 0);
        // value() gives an empty string past the end, so a text cut short fails with the number of
        // the first missing word.
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(found.value(start + i) == expected[i],
                     qPrintable(QStringLiteral("word %1: %2 where %3").arg(i).arg(found.value(start + i), expected[i])));
        // The numbering counts the pictures that were placed, 4, and not the 5 that the record
        // lists.
        QVERIFY(text.contains(QLatin1String("1 of 4")) && text.contains(QLatin1String("4 of 4")));

        const QList<QSize> sizes = image_sizes(QStringLiteral("book.pdf"));
        QCOMPARE(sizes.size(), 4);
        QCOMPARE(sizes.mid(0, 3), QList<QSize>({QSize(1200, 800), QSize(900, 600), QSize(600, 1000)}));
        // The large one fitted to its page at 300 dots an inch, its shape kept.
        const QSize large = sizes[3];
        const QSizeF page = QPageSize(book_page_size()).size(QPageSize::Inch) * book_dots_per_inch;
        QVERIFY2(large.width() < page.width() && large.height() < page.height() && large.height() > page.height() / 2,
                 qPrintable(QStringLiteral("%1x%2").arg(large.width()).arg(large.height())));
        // The source is twice as high as wide. Rounding the width by one pixel moves twice the
        // width by two, hence the tolerance of 2.
        QVERIFY(qAbs(large.height() - 2 * large.width()) <= 2);

        const QStringList fonts = run(QStringLiteral("pdffonts"), {QStringLiteral("book.pdf")}).split(u'\n').mid(2);
        QVERIFY(!fonts.filter(QRegularExpression(QStringLiteral("\\S"))).isEmpty());
        // Read from the line's end: embedded must be yes, subset and unicode may be either, then
        // come the two numbers of the object ID. Anchoring at the end avoids the font's name and
        // type, which may hold spaces.
        for (const QString& font : fonts.filter(QRegularExpression(QStringLiteral("\\S"))))
            QVERIFY2(QRegularExpression(QStringLiteral("\\s+yes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$")).match(font).hasMatch(),
                     qPrintable(font));
    }

    void a_cancelled_or_failed_book_leaves_no_file()
    {
        work_dir dir;
        write_test_picture(QStringLiteral("images/a.png"), QSize(300, 200));
        const archive_record record(1, QStringLiteral("14.07.2024"), QStringLiteral("T"), QString(),
                                    QStringLiteral("./images/a.png, ./images/a.png"), 1);
        std::atomic<bool> stop{false};
        // The progress callback raises the very flag the book was given, so the cancel comes from
        // inside the run, once work has begun.
        const export_outcome cancelled = write_photo_book(record, QStringLiteral("book.pdf"),
                                                          [&](int, int) { stop = true; }, stop);
        QVERIFY(cancelled.cancelled);
        // The folder images is not a file and is not listed. Hidden files are, so a partial book
        // under a dotted name would show as well.
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList());
        // A cancel comes back as an outcome, but a target that cannot be written, here in a folder
        // that does not exist, must throw.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 write_photo_book(record, QStringLiteral("missing/book.pdf"), {}, never_stopped));
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    test_photo_book tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_photo_book.moc"
