/*
 * Packs the picture on show as a file URL plus its pixels, and hands that to the clipboard or to a
 * drag. The drag side is an event filter on the label: a press arms it, and a later move either
 * starts the drag or disarms it.
 */
#include "ui/picture_out.h"

#include "ui/picture_label.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

// The caller owns the result until it passes it to the clipboard or a QDrag, which then takes
// ownership.
QMimeData* picture_mime_data(const QString& path, const QImage& shown)
{
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())});
    if (!shown.isNull())
        data->setImageData(shown);
    return data;
}

namespace {

QImage shown_image(const picture_label& label)
{
    const QPixmap pixmap = label.pixmap();
    return pixmap.isNull() ? QImage() : pixmap.toImage();
}

}  // namespace

bool copy_shown_picture(const picture_label& label)
{
    if (label.shows_placeholder() || label.shown_path().isEmpty())
        return false;
    QApplication::clipboard()->setMimeData(picture_mime_data(label.shown_path(), shown_image(label)));
    return true;
}

// The label is also the parent, so the filter is destroyed with it.
picture_drag_out::picture_drag_out(picture_label* label) : QObject(label), label_(label)
{
    label->installEventFilter(this);
}

bool picture_drag_out::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != label_)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        pressed_at_.reset();
        if (press->button() == Qt::LeftButton && !label_->zoomed() && !label_->shows_placeholder())
            pressed_at_ = press->position().toPoint();
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        pressed_at_.reset();
        return false;
    }
    if (event->type() != QEvent::MouseMove || !pressed_at_)
        return false;
    const auto* move = static_cast<QMouseEvent*>(event);
    // The label may have been zoomed since the press, and the drag then belongs to panning.
    if (!(move->buttons() & Qt::LeftButton) || label_->zoomed()) {
        pressed_at_.reset();
        return false;
    }
    // Counts both axes together: with a drag distance of 10, a move by (6, 3) waits and one by (6,
    // 4) starts the drag.
    if ((move->position().toPoint() - *pressed_at_).manhattanLength() < QApplication::startDragDistance())
        return false;
    // Disarmed before exec, which runs its own event loop, so one press starts at most one drag.
    pressed_at_.reset();
    auto* drag = new QDrag(label_);
    const QImage shown = shown_image(*label_);
    drag->setMimeData(picture_mime_data(label_->shown_path(), shown));
    if (!shown.isNull())
        drag->setPixmap(QPixmap::fromImage(shown.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction);
    return true;
}
