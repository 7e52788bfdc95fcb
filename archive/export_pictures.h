#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>

// What an export does with one picture of a record, before anything is written: the stored
// bytes as they are, or the picture fitted to a long side as a JPEG for sending, with its
// metadata; where it was taken left out when asked; and the album's thumbnail of it.

struct export_options {
    int long_side = 0;              // 0 for the pictures as stored (byte copies)
    bool leave_out_places = false;  // GPS removed from the copies
};

// The long sides a picture may be fitted to for sending.
inline constexpr int export_long_sides[] = {1280, 2048, 3840};
// A fitted picture's JPEG quality: sharp for prints and screens, a third of quality 95's bytes.
inline constexpr int export_jpeg_quality = 90;
// The longest side of the album's thumbnails (shown at half that, sharp on a phone's screen).
inline constexpr int album_thumbnail_side = 320;

struct exported_picture {
    QByteArray bytes;           // the picture's file as exported
    QByteArray thumbnail;       // a JPEG for the album
    QSize thumbnail_size;
    QString problem;            // why it is left out; empty when it is exported
    bool stopped = false;       // given up because it was no longer wanted
};

// The picture at stored_path as export_options say. A picture that is missing, unreadable,
// or whose places cannot be removed, comes back with its problem.
exported_picture prepare_exported(const QString& stored_path, const export_options& options,
                                  const std::function<bool()>& wanted);

// The size a picture of this size is given for a long side: fitted into long_side x long_side,
// never enlarged.
QSize size_for_sending(QSize stored, int long_side);
