#pragma once

#include <QFile>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

// Fits a W x H picture into a BW x BH box: it fills the box's height unless it would then be
// wider than the box, and then fills its width. The arithmetic is done in doubles in this
// order and truncated at the end, so 53 x 317 into 468 x 317 gives 52 x 317 as the program
// always has. A side may truncate to 0.
QSize fit_size(double W, double H, double BW, double BH);

class QImageReader;

// Keeps the image readers' own messages (Qt's "qt.gui.imageio" lines, libpng's) off the error
// output; the last one is kept for reading_problem, which puts it in the program's own line.
// Installed once at start-up.
void quiet_picture_readers();

// The image reader's allocation limit, raised from Qt's 128 MB so that 36-megapixel photos
// load: 1 GiB is 268 megapixels at four bytes a pixel, while a header that claims
// 50 000 x 50 000 (10 GB) is still refused before anything is allocated.
inline constexpr int picture_allocation_limit_mb = 1024;
void configure_picture_reading();

// Why the reader could not read its picture, in words a person understands: the reader's own
// message where it gave one ("the file ends early", "not a JPEG picture"), else its error.
// Forgets the kept message.
QString reading_problem(const QImageReader& reader);
// Forgets any message kept from an earlier read.
void forget_reader_message();

// A picture ready to show, or why it cannot be shown.
struct shown_picture {
    QImage image;        // device pixels; devicePixelRatio set, so its logical size is the fit
    QString problem;     // empty when image holds the picture

    bool ok() const { return problem.isEmpty(); }
};

// Opens the file, reads its size from the header (no orientation tag applied), fits it into
// the box and decodes it straight to the fitted size times the device pixel ratio: JPEG
// decodes at the smallest DCT scale M/8 that covers the fit, so a 24-megapixel photo never
// lands in memory at full size. Formats that cannot scale while reading are read whole and
// scaled smoothly.
shown_picture load_fitted(const QString& path, QSizeF box, qreal device_pixel_ratio = 1.0);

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

// load_fitted that gives up, with nothing, once the picture is no longer wanted: a JPEG
// between two bands of scanlines, other formats between two reads from the file and before
// the scaling.
std::optional<shown_picture> load_fitted_unless_stopped(const QString& path, QSizeF box, qreal device_pixel_ratio,
                                                        const still_wanted& wanted);

// The same, but stretched to exactly the given size whatever the picture's proportions.
shown_picture load_stretched(const QString& path, QSize size, qreal device_pixel_ratio = 1.0);

// The picture scaled smoothly to exactly size, in 32 bits whatever it is stored in (a palette
// picture scaled in its few colours shows as noise); the same picture when it has that size.
QImage smoothly_scaled(const QImage& picture, QSize size);

// Fits a picture that is already decoded.
shown_picture fit_decoded(const QImage& picture, QSizeF box, qreal device_pixel_ratio = 1.0);
