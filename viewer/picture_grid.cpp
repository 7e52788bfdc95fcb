/*
 * Shows a list of pictures as a scrolling grid whose thumbnails are made on demand by worker
 * threads. Drawing a cell calls data(), which queues the row through ask() and returns a plain
 * tile meanwhile; start_waiting() hands queued rows to the workers, and arrived() stores the
 * result and has the cell repainted. The queue, counters and thumbnails are touched only from the
 * model's own thread, since results come back through future watchers. A generation number ties
 * each job to the list it was started for. Rows count from 0 inside the model, while the positions
 * given to and sent by the grid count from 1.
 */
#include "viewer/picture_grid.h"

#include "ui/accessibility.h"
#include "pictures/thumbnail_workers.h"
#include "pictures/worker_registry.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The size is in logical pixels: 22 by 22 at ratio 2 gives a pixmap of 44 by 44 that still draws
// as 22 by 22.
QPixmap plain_tile(QSize size, qreal ratio, QColor colour)
{
    QPixmap tile(size * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(colour);
    return tile;
}

}  // namespace

thumbnail_model::thumbnail_model(QSize icon, qreal ratio, QObject* parent)
    : QAbstractListModel(parent),
      icon_(icon),
      ratio_(ratio),
      pixels_(thumbnail_pixels_for(static_cast<int>(std::max(icon.width(), icon.height()) * ratio))),
      waiting_(plain_tile(QSize(icon.width() / 4, icon.height() / 4), ratio, QColor(0x33, 0x33, 0x33))),
      unreadable_(plain_tile(QSize(icon.width() / 4, icon.height() / 4), ratio, QColor(0x55, 0x22, 0x22)))
{
}

void thumbnail_model::show_pictures(const QStringList& pictures, int shown)
{
    // For the same list only the highlight moves: the old and the new row are repainted, and
    // thumbnails already made or on their way stay valid.
    if (pictures == pictures_) {
        const int old = shown_;
        shown_ = shown;
        emit dataChanged(index(old - 1), index(old - 1), {Qt::BackgroundRole});
        emit dataChanged(index(shown - 1), index(shown - 1), {Qt::BackgroundRole});
        return;
    }
    beginResetModel();
    ++generation_;
    // What the workers still make for the old list is dropped when it comes.
    waiting_rows_.clear();
    // Jobs of the old list no longer count here, and their generation keeps them from lowering the
    // count later. working_ is left alone, because those jobs still occupy workers.
    running_ = 0;
    pictures_ = pictures;
    shown_ = shown;
    thumbnails_.assign(static_cast<std::size_t>(pictures.size()), QPixmap());
    asked_rows_.assign(static_cast<std::size_t>(pictures.size()), false);
    endResetModel();
}

int thumbnail_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(pictures_.size());
}

QVariant thumbnail_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DecorationRole: {
        // Asking happens inside a const read, which is why the members it changes are mutable.
        if (!asked_rows_[row])
            ask(row);
        const QPixmap& made = thumbnails_[row];
        return made.isNull() ? waiting_ : made;
    }
    case Qt::ToolTipRole:
        return QFileInfo(pictures_[row]).fileName();
    case Qt::AccessibleTextRole:
        return QStringLiteral("Picture %1 of %2, %3")
            .arg(row + 1)
            .arg(pictures_.size())
            .arg(QFileInfo(pictures_[row]).fileName());
    case Qt::BackgroundRole:
        return row + 1 == shown_ ? QVariant(QColor(0x3a, 0x5a, 0x7a)) : QVariant();
    case Qt::SizeHintRole:
        return QSize(icon_.width() + 8, icon_.height() + 8);
    default:
        return {};
    }
}

void thumbnail_model::ask(int row) const
{
    // Set before any result exists, so that repaints while waiting don't queue the row twice. It
    // stays set for an unreadable picture too, which is therefore not tried again until another
    // list is shown.
    asked_rows_[row] = true;
    ++asked_;
    ++running_;
    auto* self = const_cast<thumbnail_model*>(this);
    // The view asks for every row it draws within one paint: the batch closes when the event
    // loop comes round again, and its rows are then started in order.
    if (!waiting_rows_.batch_open())
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->waiting_rows_.close_batch();
                self->start_waiting();
            },
            Qt::QueuedConnection);
    waiting_rows_.add(row);
}

void thumbnail_model::start_waiting()
{
    QThreadPool& workers = thumbnail_workers();
    // The limit is asked anew on every turn, so a changed thread count takes effect with the next
    // row handed out.
    while (working_ < thumbnail_threads_now()) {
        const std::optional<int> row = waiting_rows_.take();
        if (!row)
            return;
        ++working_;
        auto* watcher = new QFutureWatcher<thumbnail>(this);
        // Copied now, because generation_ may have moved on by the time the job finishes.
        const quint64 generation = generation_;
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, row = *row, generation] {
            watcher->deleteLater();
            // Lowered for a job of any generation, since its worker is free again either way;
            // running_ counts the current list only.
            --working_;
            if (generation == generation_)
                --running_;
            arrived(row, generation, watcher->result());
            // Each finished job makes room for another, which keeps the queue moving without a new
            // paint.
            start_waiting();
        });
        const QString& path = pictures_[*row];
        // Looked up here, before the job starts, so the finder runs on the model's thread and not
        // on a worker. Without a finder the job gets an empty decoded_picture.
        const decoded_picture decoded = find_decoded_ ? find_decoded_(path) : decoded_picture{};
        // The arguments are copied into the job, so it doesn't depend on pictures_, which may be
        // replaced while it runs.
        watcher->setFuture(QtConcurrent::run(&workers, thumbnail_for, path, pixels_, thumbnail_root(), decoded));
    }
}

void thumbnail_model::arrived(int row, quint64 generation, const thumbnail& made)
{
    // The row number means something only in the list it was asked for; a late result would
    // otherwise land on a different picture.
    if (generation != generation_ || row >= rowCount())
        return;
    if (made.image.isNull()) {
        thumbnails_[row] = unreadable_;
    } else {
        // Drawn at most the icon's size: a large thumbnail on a screen of ordinary density shrinks.
        QImage image = made.image;
        // Device pixels: an 88-pixel icon at ratio 2 gives 176. A 256 by 128 image then shrinks to
        // 176 by 88 and is drawn 44 pixels down; a smaller image is centred without being
        // enlarged.
        const QSize device = (icon_ * ratio_);
        if (image.width() > device.width() || image.height() > device.height())
            image = image.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centred in a square tile, so that wide and tall thumbnails line up in their cells.
        QImage tile(device, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        // The temporary painter ends with this statement, so the drawing is complete before the
        // tile is converted.
        QPainter(&tile).drawImage((device.width() - image.width()) / 2, (device.height() - image.height()) / 2, image);
        QPixmap pixmap = QPixmap::fromImage(tile);
        pixmap.setDevicePixelRatio(ratio_);
        thumbnails_[row] = pixmap;
    }
    // The repaint calls data() again, which now finds the stored pixmap.
    emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

picture_grid::picture_grid(QSize box, qreal ratio, QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("listbox_grid"));
    setFixedSize(box);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the scroll bar is taken off first, so that ten columns fit whether or not it shows.
    // A box 1014 wide with a bar of 14 gives cells of 100 and icons of 88, and the model's size
    // hint of 96 stays inside the cell.
    const int cell = (box.width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent)) / columns;
    setGridSize(QSize(cell, cell));
    const QSize icon(cell - 12, cell - 12);
    setIconSize(icon);
    setStyleSheet(QStringLiteral("QListView { background-color: #222; border: none; }"
                                 "QListView::item:selected { border: 2px solid #ddd; background: transparent; }"));
    model_ = new thumbnail_model(icon, ratio, this);
    setModel(model_);
    name_for_readers(this, QStringLiteral("Pictures of the record"),
                     QStringLiteral("Arrows move, Enter shows the picture, g or Escape goes back"));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { emit chosen(index.row() + 1); });
    hide();
}

void picture_grid::show_pictures(const QStringList& pictures, int p)
{
    // The model takes the list first: a reset drops the view's current index, and the index below
    // must belong to the new rows.
    model_->show_pictures(pictures, p);
    const QModelIndex at = model_->index(p - 1);
    setCurrentIndex(at);
    scrollTo(at, QAbstractItemView::PositionAtCenter);
}

void picture_grid::keyPressEvent(QKeyEvent* event)
{
    // Keys handled here don't reach QListView, whose search by typed letters would otherwise take
    // the g.
    switch (event->key()) {
    case Qt::Key_G:
    case Qt::Key_Escape:
        emit leave();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With no current cell, Enter is swallowed and nothing is chosen.
        if (currentIndex().isValid())
            emit chosen(currentIndex().row() + 1);
        return;
    default:
        QListView::keyPressEvent(event);
    }
}
