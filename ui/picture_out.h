#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>

class QMimeData;
class picture_label;

// The picture on show handed to other programs: copied, as the picture and as its file's
// address, and dragged out as the stored file (a file manager copies it, a mail program
// attaches it).

// What the clipboard or a drag carries for the stored file at path and the pixels shown.
QMimeData* picture_mime_data(const QString& path, const QImage& shown);

// Ctrl+C's work: the picture the label shows onto the clipboard. Nothing while a placeholder
// shows; false then.
bool copy_shown_picture(const picture_label& label);

// Starts a drag of the shown picture's file once button 1 has moved it past the platform's
// drag distance; a zoomed picture keeps button 1 for panning.
class picture_drag_out : public QObject {
public:
    explicit picture_drag_out(picture_label* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    picture_label* label_;
    std::optional<QPoint> pressed_at_;
};
