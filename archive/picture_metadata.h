#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>

// What a camera or another program wrote beside a picture's pixels: Exif (the date taken, the
// camera and lens, the exposure, the place), XMP, IPTC and the ICC colour profile. Read and
// written with Exiv2 (its module, pictures/exiv2_module.h), so that an imported picture keeps
// them in its new encoding.
class picture_metadata {
public:
    // Reads what the file holds. A file whose metadata cannot be read gives empty metadata
    // and says why in problem(); a format that holds none gives empty metadata quietly.
    // Throws std::runtime_error when Exiv2 itself cannot be loaded: a picture is not imported
    // without its metadata because the program is incomplete.
    static picture_metadata read_from(const QString& path);

    // Whether a picture stored in this format (a lower-case extension) gets the colour profile
    // from here; for the others the encoder writes the one the decoder found, if it can.
    static bool holds_colour_profile(const QByteArray& format);

    bool empty() const;
    bool has_colour_profile() const;
    // The source's ICC profile as read; empty when it has none.
    QByteArray colour_profile() const;
    // Why the source's metadata could not be read or carried over; empty when all went well.
    const QString& problem() const { return problem_; }

    // The encoded picture with this metadata written into it, as far as its format holds
    // metadata: the orientation set to 1 because the pixels are already upright, the pixel
    // dimensions those of the new picture, the old Exif thumbnail replaced by `thumbnail` (a
    // JPEG of the new pixels; none when empty) where the format holds Exif, even when the
    // source had no metadata. When the metadata cannot be written the encoding comes back as
    // it was and problem() says why.
    QByteArray carried_into(const QByteArray& encoded, QSize size, const QByteArray& thumbnail = {});

private:
    struct parts;
    std::shared_ptr<const parts> parts_;
    QString problem_;
};
