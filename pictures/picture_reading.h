#pragma once

#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QImageReader;

// Keeps the image readers' own messages (Qt's "qt.gui.imageio" lines, libpng's) off the error
// output; the last one is kept for reading_problem, which puts it in the program's own line.
// Installed once at start-up.
void quiet_picture_readers();

// The image reader's allocation limit, raised from Qt's 128 MB so that 36-megapixel photos
// load: 1 GiB is 268 megapixels at four bytes a pixel, while a header that claims
// 50 000 x 50 000 (10 GB) is still refused before anything is allocated. Every decoder keeps it.
inline constexpr int picture_allocation_limit_mb = 1024;
void configure_picture_reading();

// Why the reader could not read its picture, in words a person understands: the reader's own
// message where it gave one ("the file ends early", "not a JPEG picture"), else its error.
// Forgets the kept message.
QString reading_problem(const QImageReader& reader);
// Forgets any message kept from an earlier read.
void forget_reader_message();

// Says whether the picture being decoded is still wanted; asked between parts of a decode.
using still_wanted = std::function<bool()>;

// A file that fails every read once its picture is no longer wanted, so that an image reader
// in the middle of a decode gives up at its next read.
class stoppable_file : public QFile {
public:
    stoppable_file(const QString& path, const still_wanted& wanted);

protected:
    qint64 readData(char* data, qint64 size) override;

private:
    const still_wanted& wanted_;
};

// The one line that refuses a picture over the decoders' allocation limit.
QString too_large_problem();

// The picture scaled smoothly to exactly size, in 32 bits whatever it is stored in (a palette
// picture scaled in its few colours shows as noise); the same picture when it has that size.
QImage smoothly_scaled(const QImage& picture, QSize size);
