/*
 * Builds an archive folder for start-up measurements: folders first, then the pictures that are
 * missing, and last a fresh database filled through the store.
 */
#include "bench/bench_startup.h"

#include "bench/bench_archive.h"
#include "bench/bench_pictures.h"
#include "store/archive_store.h"
#include "tests/testing/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

int startup_archive_command(const QStringList& arguments)
{
    const QString folder = arguments.value(2);
    constexpr int pictures = 200;
    QDir().mkpath(folder + QStringLiteral("/images"));
    QDir().mkpath(folder + QStringLiteral("/data"));
    copy_program_pictures(folder + QStringLiteral("/image"));
    for (int i = 0; i < pictures; ++i) {
        const QString path = folder + QStringLiteral("/images/p%1.jpg").arg(i);
        if (!QFileInfo::exists(path))
            write_photo_like(path, {800, 600}, 900 + static_cast<unsigned>(i));
    }
    QFile::remove(folder + QStringLiteral("/data/kestrova.db"));
    const QString previous = QDir::currentPath();
    // The store is given no path, so the current directory is switched before connecting and put
    // back once the records are written.
    QDir::setCurrent(folder);
    store::connect();
    add_records(10000, pictures);
    QDir::setCurrent(previous);
    return 0;
}
