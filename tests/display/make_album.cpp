// Makes the album the browser test opens: a record of three flat pictures (red, green and blue,
// in that order), a title that holds a script and a description of two paragraphs, exported
// into the folder given. Prints the exported folder.
#include "archive/record_export.h"
#include "tests/testing/fixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString into = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(into);
    work_dir dir;
    const QList<std::pair<QString, QColor>> pictures{
        {QStringLiteral("red.png"), QColor(230, 20, 20)},
        {QStringLiteral("green.png"), QColor(20, 200, 20)},
        {QStringLiteral("blue.png"), QColor(20, 20, 230)}};
    QStringList paths;
    for (const auto& [name, colour] : pictures) {
        QImage flat(QSize(800, 600), QImage::Format_RGB32);
        flat.fill(colour);
        flat.save(QStringLiteral("images/") + name);
        paths << QStringLiteral("./images/") + name;
    }
    const archive_record record(1, QStringLiteral("14.07.2024"),
                                QStringLiteral("<script>document.title='injected'</script> Summer & lake"),
                                QStringLiteral("We went to the lake at dawn.\n\nThe water was <b>cold</b>."),
                                paths.join(QStringLiteral(", ")), 1);
    const std::atomic<bool> stop{false};
    const export_outcome outcome = export_record(record, {}, into, {}, stop);
    QTextStream(stdout) << outcome.folder << '\n';
    return outcome.folder.isEmpty() ? 1 : 0;
}
