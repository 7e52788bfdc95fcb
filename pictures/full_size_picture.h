#pragma once

#include "pictures/jpeg_decoder.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

// A picture decoded whole at its own size, held while the person rests on it so that a zoomed
// view at 100 % and above is cut from it at once instead of decoded. A JPEG stored at 4:2:0
// (every photo an import stores) is held as its planes, a byte and a half a pixel; any other
// JPEG as three bytes a pixel.
class full_size_picture {
public:
    full_size_picture() = default;
    explicit full_size_picture(std::shared_ptr<const jpeg_planes> planes);
    explicit full_size_picture(QImage packed);

    bool isNull() const { return !planes_ && packed_.isNull(); }
    QSize size() const;
    // Whether it is held as planes rather than as three bytes a pixel.
    bool planar() const { return planes_ != nullptr; }

    // The part `area` (within the picture), 0xffRRGGBB: the pixels the library gives for it when
    // it decodes the whole picture, and so the pixels load_region decodes for it.
    QImage cut(QRect area) const;

private:
    std::shared_ptr<const jpeg_planes> planes_;
    QImage packed_;
};
