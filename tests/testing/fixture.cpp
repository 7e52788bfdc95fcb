/*
 * Gives tests a temporary working directory, gradient pictures and a way to read back what was
 * written to a descriptor. Both classes change something the whole process shares, the current
 * directory or a descriptor, and put it back in the destructor, so overlapping objects of one kind
 * must end in reverse order.
 */
#include "tests/testing/fixture.h"

#include "store/archive_store.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

void copy_program_pictures(const QString& folder)
{
    const QDir source(QStringLiteral(KESTROVA_SOURCE_DIR "/image"));
    QDir().mkpath(folder);
    for (const QString& name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), folder + u'/' + name);
}

work_dir::work_dir(setup how) : previous_(QDir::currentPath())
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    QDir::setCurrent(dir_.path());
    if (how == setup::empty)
        return;
    copy_program_pictures(dir_.path() + QStringLiteral("/image"));
    if (how == setup::ready) {
        // These relative paths rely on the current directory set above; the folders are made
        // before connect() runs.
        QDir().mkpath(QStringLiteral("data"));
        QDir().mkpath(QStringLiteral("images"));
        store::connect();
    }
}

work_dir::~work_dir()
{
    // Leave the folder first: dir_ removes it when the members are destroyed after this body.
    QDir::setCurrent(previous_);
}

QString work_dir::path(const QString& relative) const
{
    return relative.isEmpty() ? dir_.path() : dir_.path() + u'/' + relative;
}

QImage test_picture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, colour);
    gradient.setColorAt(1, colour.darker(300));
    p.fillRect(image.rect(), gradient);
    // A side under four pixels divides to 0, so max keeps the mark at least one pixel.
    p.fillRect(QRect(0, 0, std::max(1, size.width() / 4), std::max(1, size.height() / 4)), Qt::yellow);
    return image;
}

void write_test_picture(const QString& path, QSize size, QColor colour)
{
    if (!test_picture(size, colour).save(path))
        throw std::runtime_error("cannot write the test picture " + path.toStdString());
}

captured_output::captured_output(int fd) : fd_(fd), saved_(dup(fd))
{
    char name[] = "/tmp/kestrova-output-XXXXXX";
    const int file = mkstemp(name);
    file_ = QString::fromLocal8Bit(name);
    // Flush before the switch, or text printed earlier and still buffered would land in the
    // capture file.
    std::fflush(fd == 1 ? stdout : stderr);
    dup2(file, fd);
    close(file);
}

captured_output::~captured_output()
{
    std::fflush(fd_ == 1 ? stdout : stderr);
    dup2(saved_, fd_);
    close(saved_);
    QFile::remove(file_);
}

QString captured_output::text()
{
    std::fflush(fd_ == 1 ? stdout : stderr);
    QFile file(file_);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}
