#pragma once

#include "ui/picture_loading.h"
#include "ui/picture_region.h"

#include <QObject>
#include <QRect>
#include <QSizeF>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// Where a file stands on disk. A picture prepared from a file is used only while the file
// still stands where it stood when the picture was decoded: replaced, touched or deleted,
// it is read anew.
struct file_identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;  // -1: no regular file there
    qint64 modified_ns = 0;
    qint64 changed_ns = 0;

    bool operator==(const file_identity&) const = default;
};
file_identity identify_file(const QString& path);

// One picture as a window asks for it: which file, as it stands, fitted into which box.
struct picture_key {
    QString path;
    file_identity file;
    QSizeF box;
    qreal ratio = 1.0;

    bool operator==(const picture_key&) const = default;
};

// Fits pictures for one window on a worker thread, so the window answers while a large
// picture is decoded. A request is delivered at once when the picture is prepared, else when
// the worker has decoded it; a later request supersedes an earlier one, so after N quick
// steps the window ends on the N-th picture and never shows an older one last. After each
// delivery the neighbours named with the request are decoded ahead. At most the picture on
// show and its neighbours are held.
class picture_service : public QObject {
    Q_OBJECT
public:
    explicit picture_service(QObject* parent = nullptr);
    ~picture_service() override;

    void request(const QString& path, QSizeF box, qreal ratio, const QStringList& neighbours = {});
    // Drops the request waiting for its picture, if any; the window shows something else.
    void forget_request();
    bool waiting() const { return wanted_.has_value(); }
    // How many decoded pictures are held for this window.
    int held() const { return static_cast<int>(held_.size()); }

    // Decodes the part `area` (in the file's pixels) of the picture on show at `pixels`, on the
    // worker, before any picture decoded ahead; a later part asked for supersedes an earlier
    // one. The part is delivered only while the file is as it was when the picture on show
    // was read; else the file is reported outdated, and the picture is to be read anew.
    void request_region(QRect area, QSize pixels);
    // The picture on show as it was asked for; nothing before the first delivery.
    const std::optional<picture_key>& on_show() const { return on_show_; }

    // How long a request may wait before the window shows that it is busy.
    static constexpr int busy_after_ms = 150;

signals:
    void delivered(const QString& path, const shown_picture& picture);
    // The request now waiting has taken longer than busy_after_ms.
    void busy();
    void region_delivered(const QString& path, QRect area, const QImage& image);
    void region_outdated(const QString& path);

private:
    struct job {
        picture_key key;
        std::shared_ptr<std::atomic<bool>> live;  // false: skip it if it has not started
    };
    struct prepared {
        picture_key key;
        shown_picture picture;
    };

    void submit(const picture_key& key, bool first);
    void finished(const picture_key& key, const std::optional<shown_picture>& result);
    void deliver(const QString& path, const shown_picture& picture);
    void prepare_neighbours();
    void hold(const picture_key& key, const shown_picture& picture);
    const prepared* find_held(const picture_key& key) const;
    job* find_job(const picture_key& key);

    std::optional<picture_key> wanted_;
    std::optional<picture_key> on_show_;
    QStringList neighbours_;
    std::vector<picture_key> keep_;  // what is held: the picture on show and its neighbours
    std::vector<job> jobs_;          // sent to the worker, not yet back
    std::vector<prepared> held_;
    QTimer busy_timer_;
    std::shared_ptr<std::atomic<bool>> region_live_;  // the part asked for last
    quint64 region_serial_ = 0;
};
