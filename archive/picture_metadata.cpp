/*
 * Carries a picture's metadata from its source file into its new encoding through the Exiv2
 * module. read_from stores the tags and colour profile in a shared parts object, and carried_into
 * later hands them to the module together with the encoded bytes. A null parts_ means that nothing
 * was read, so the methods test it before use.
 */
#include "archive/picture_metadata.h"

#include "pictures/exiv2_module.h"

#include <QFile>

#include <stdexcept>

// Owns the tags and releases them through the module that made them. Copying is forbidden because
// two owners would release the same tags twice; copies of picture_metadata share one parts object
// instead.
struct picture_metadata::parts {
    const exiv2_bridge* exiv2 = nullptr;
    exiv2_tags* tags = nullptr;
    bool any_tags = false;
    QByteArray colour_profile;

    parts() = default;
    parts(const parts&) = delete;
    parts& operator=(const parts&) = delete;
    ~parts()
    {
        if (tags)
            exiv2->release_tags(tags);
    }
};

picture_metadata picture_metadata::read_from(const QString& path)
{
    const exiv2_bridge* exiv2 = loaded_exiv2();
    if (!exiv2)
        throw std::runtime_error(QStringLiteral("cannot import %1: its metadata cannot be read (%2)")
                                     .arg(path, exiv2_module_problem())
                                     .toStdString());
    picture_metadata metadata;
    exiv2_read read = exiv2->read_tags(QFile::encodeName(path).toStdString());
    // The failure is recorded, not thrown, so the import can go on with empty metadata.
    if (!read.outcome.failure.isEmpty()) {
        metadata.problem_ = QStringLiteral("the metadata of %1 cannot be read (%2); the picture is imported without it")
                                .arg(path, read.outcome.failure);
        return metadata;
    }
    if (!read.outcome.recognised)
        return metadata;
    auto kept = std::make_shared<parts>();
    kept->exiv2 = exiv2;
    kept->tags = read.tags;
    kept->any_tags = read.any_tags;
    kept->colour_profile = std::move(read.colour_profile);
    metadata.parts_ = std::move(kept);
    if (!read.outcome.errors.isEmpty())
        metadata.problem_ = QStringLiteral("the metadata of %1 is damaged (%2); the picture is imported with what "
                                           "could be read of it")
                                .arg(path, read.outcome.errors.join(QStringLiteral("; ")));
    return metadata;
}

bool picture_metadata::holds_colour_profile(const QByteArray& format)
{
    // The comparison is exact, so "JPG" would give false.
    return format == "jpg" || format == "jpeg" || format == "png";
}

bool picture_metadata::empty() const
{
    // Parts can exist and still hold nothing, when the format was recognised but had neither tags
    // nor a profile.
    return !parts_ || (!parts_->any_tags && parts_->colour_profile.isEmpty());
}

bool picture_metadata::has_colour_profile() const
{
    return parts_ && !parts_->colour_profile.isEmpty();
}

QByteArray picture_metadata::colour_profile() const
{
    return parts_ ? parts_->colour_profile : QByteArray();
}

QByteArray picture_metadata::carried_into(const QByteArray& encoded, QSize size, const QByteArray& thumbnail)
{
    if (empty() && thumbnail.isEmpty())
        return encoded;
    // A source without metadata still gets the thumbnail; Exiv2 was loaded when it was read.
    const exiv2_bridge* exiv2 = parts_ ? parts_->exiv2 : loaded_exiv2();
    if (!exiv2)
        return encoded;
    QString failure;
    // Null tells the module that there are no source tags, while a profile or thumbnail may still
    // have to be written.
    const exiv2_tags* tags = parts_ && parts_->any_tags ? parts_->tags : nullptr;
    QByteArray carried = exiv2->carry_tags(tags, encoded, size.width(), size.height(),
                                           parts_ ? parts_->colour_profile : QByteArray(), thumbnail, failure);
    // Replaces any problem noted while reading, so problem() then tells only of the failed
    // writing.
    if (!failure.isEmpty())
        problem_ = QStringLiteral("the metadata cannot be written into the new picture (%1); it is imported without it")
                       .arg(failure);
    return carried;
}
