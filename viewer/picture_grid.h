#pragma once

#include "pictures/thumbnail_cache.h"
#include "pictures/thumbnail_queue.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <QStringList>

#include <functional>
#include <vector>

// The record's pictures as a model of thumbnails: a thumbnail is asked for only when the view
// first wants to draw it, made or read from the desktop's cache on the thumbnail workers, and
// shown when it comes. No more are handed to the workers than they run at once, the others
// waiting in a thumbnail_queue, so that what is in view now goes before what was asked for
// earlier. The picture on show has a background of its own.
class thumbnail_model : public QAbstractListModel {
    Q_OBJECT
public:
    thumbnail_model(QSize icon, qreal ratio, QObject* parent);

    void show_pictures(const QStringList& pictures, int shown);
    // Where pictures the window has decoded already are found, to make thumbnails from.
    void use_decoded(std::function<decoded_picture(const QString& path)> find) { find_decoded_ = std::move(find); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // How many thumbnails were asked of the cache so far.
    int asked() const { return asked_; }
    bool all_asked_done() const { return running_ == 0; }

private:
    void ask(int row) const;
    // Hands waiting rows to the workers while they have room.
    void start_waiting();
    void arrived(int row, quint64 generation, const thumbnail& made);

    QSize icon_;
    qreal ratio_;
    int pixels_;
    QStringList pictures_;
    int shown_ = 0;
    quint64 generation_ = 0;  // a new list drops what comes for an older one
    mutable std::vector<QPixmap> thumbnails_;
    mutable std::vector<bool> asked_rows_;
    mutable int asked_ = 0;
    mutable int running_ = 0;  // asked for and not back yet
    mutable thumbnail_queue waiting_rows_;
    int working_ = 0;  // handed to the workers and not back yet
    QPixmap waiting_;
    QPixmap unreadable_;
    std::function<decoded_picture(const QString& path)> find_decoded_;
};

// Thumbnails filling the picture area, ten a row: the arrows move, Enter or a click shows the
// picture, g or Escape goes back to it.
class picture_grid : public QListView {
    Q_OBJECT
public:
    picture_grid(QSize box, qreal ratio, QWidget* parent);

    // The pictures of the record, position p (1-based) on show, current and highlighted.
    void show_pictures(const QStringList& pictures, int p);
    thumbnail_model* thumbnails() const { return model_; }

    static constexpr int columns = 10;

signals:
    void chosen(int position);
    void leave();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    thumbnail_model* model_;
};
