/*
 * Lets a widget take local files dragged onto it. An event filter on the widget answers drag moves
 * with the same two tests the drop uses, so what the cursor promises and what the drop does agree,
 * and an accepted drop passes its paths on through the dropped signal.
 */
#include "ui/file_drops.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

QStringList dropped_files(const QMimeData* dropped)
{
    QStringList files;
    if (!dropped)
        return files;
    for (const QUrl& url : dropped->urls())
        if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir())
            files << url.toLocalFile();
    return files;
}

file_drop_target::file_drop_target(QWidget* target, std::function<bool()> accepting)
    : QObject(target), accepting_(std::move(accepting))
{
    // Without this Qt sends the widget no drag or drop events for the filter to answer.
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool file_drop_target::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (accepting_() && !dropped_files(drag->mimeData()).isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = dropped_files(drop->mimeData());
        // Asked again at the drop, since accepting_ may answer differently than when the drag came
        // in.
        if (!accepting_() || files.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        emit dropped(files);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
