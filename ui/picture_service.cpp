#include "ui/picture_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/qtconcurrenttask.h>

#include <algorithm>
#include <sys/stat.h>

file_identity identify_file(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

namespace {

// One worker for every window: the picture a window waits for goes before the ones decoded
// ahead, and decoding never takes both cores from the window that paints.
QThreadPool& picture_worker()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

using decoded = std::optional<shown_picture>;  // nothing: skipped, no longer wanted

}  // namespace

picture_service::picture_service(QObject* parent) : QObject(parent)
{
    busy_timer_.setSingleShot(true);
    busy_timer_.setInterval(busy_after_ms);
    connect(&busy_timer_, &QTimer::timeout, this, [this] {
        if (wanted_)
            emit busy();
    });
}

picture_service::~picture_service()
{
    for (job& sent : jobs_)
        sent.live->store(false);
    if (region_live_)
        region_live_->store(false);
}

void picture_service::request(const QString& path, QSizeF box, qreal ratio, const QStringList& neighbours)
{
    const picture_key key{path, identify_file(path), box, ratio};
    neighbours_ = neighbours;
    wanted_ = key;
    // Nothing sent for an earlier request is wanted any more, unless it is this picture.
    for (job& sent : jobs_)
        sent.live->store(sent.key == key);
    if (const prepared* ready = find_held(key)) {
        const shown_picture picture = ready->picture;
        deliver(path, picture);
        return;
    }
    if (job* sent = find_job(key))
        sent->live->store(true);
    else
        submit(key, true);
    busy_timer_.start();
}

void picture_service::forget_request()
{
    wanted_.reset();
    busy_timer_.stop();
    for (job& sent : jobs_)
        sent.live->store(false);
}

void picture_service::submit(const picture_key& key, bool first)
{
    auto live = std::make_shared<std::atomic<bool>>(true);
    jobs_.push_back({key, live});
    auto* watcher = new QFutureWatcher<decoded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        finished(key, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::task([key, live]() -> decoded {
                           if (!live->load())
                               return std::nullopt;
                           return load_fitted(key.path, key.box, key.ratio);
                       })
                           .onThreadPool(picture_worker())
                           .withPriority(first ? 1 : 0)
                           .spawn());
}

void picture_service::finished(const picture_key& key, const decoded& result)
{
    const auto sent = std::find_if(jobs_.begin(), jobs_.end(), [&](const job& j) { return j.key == key; });
    if (sent != jobs_.end())
        jobs_.erase(sent);
    if (result && result->ok())
        hold(key, *result);
    if (!wanted_ || !(*wanted_ == key))
        return;
    if (!result)
        submit(key, true);  // skipped just before it was wanted again
    else
        deliver(key.path, *result);
}

void picture_service::deliver(const QString& path, const shown_picture& picture)
{
    on_show_ = wanted_;
    wanted_.reset();
    busy_timer_.stop();
    emit delivered(path, picture);
    // The neighbours are decoded once the window has painted what it waits for.
    QTimer::singleShot(0, this, &picture_service::prepare_neighbours);
}

void picture_service::prepare_neighbours()
{
    if (wanted_ || !on_show_)
        return;
    keep_ = {*on_show_};
    std::vector<picture_key> ahead;
    for (const QString& path : std::as_const(neighbours_)) {
        picture_key key{path, identify_file(path), on_show_->box, on_show_->ratio};
        keep_.push_back(key);
        // A missing file is told when it is shown; there is nothing to decode ahead.
        if (key.file.size >= 0)
            ahead.push_back(std::move(key));
    }
    const auto kept = [this](const picture_key& key) { return std::find(keep_.begin(), keep_.end(), key) != keep_.end(); };
    std::erase_if(held_, [&](const prepared& p) { return !kept(p.key); });
    for (job& sent : jobs_)
        sent.live->store(kept(sent.key));
    for (const picture_key& key : ahead)
        if (!find_held(key) && !find_job(key))
            submit(key, false);
}

void picture_service::hold(const picture_key& key, const shown_picture& picture)
{
    const bool wanted = wanted_ && *wanted_ == key;
    if (find_held(key) || (!wanted && std::find(keep_.begin(), keep_.end(), key) == keep_.end()))
        return;
    held_.push_back({key, picture});
    // The picture on show, its two neighbours and the one waited for at most.
    while (held_.size() > 4)
        held_.erase(held_.begin());
}

const picture_service::prepared* picture_service::find_held(const picture_key& key) const
{
    const auto found = std::find_if(held_.begin(), held_.end(), [&](const prepared& p) { return p.key == key; });
    return found == held_.end() ? nullptr : &*found;
}

picture_service::job* picture_service::find_job(const picture_key& key)
{
    const auto found = std::find_if(jobs_.begin(), jobs_.end(), [&](const job& j) { return j.key == key; });
    return found == jobs_.end() ? nullptr : &*found;
}

namespace {

// A part of a picture as the worker leaves it: nothing when superseded before it started.
struct region_result {
    decoded_region region;
    bool outdated = false;  // the file is no longer the one the picture on show was read from
};

}  // namespace

void picture_service::request_region(QRect area, QSize pixels)
{
    if (!on_show_)
        return;
    if (region_live_)
        region_live_->store(false);
    auto live = std::make_shared<std::atomic<bool>>(true);
    region_live_ = live;
    const quint64 serial = ++region_serial_;
    const picture_key shown = *on_show_;
    auto* watcher = new QFutureWatcher<std::optional<region_result>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial, shown, area] {
        const std::optional<region_result> result = watcher->result();
        watcher->deleteLater();
        // Superseded, or another picture went on show meanwhile.
        if (!result || serial != region_serial_ || !on_show_ || on_show_->path != shown.path ||
            on_show_->file != shown.file)
            return;
        // Checked again here: the file may have been replaced while it was decoded.
        if (result->outdated || identify_file(shown.path) != shown.file)
            emit region_outdated(shown.path);
        else if (result->region.ok())
            emit region_delivered(shown.path, area, result->region.image);
    });
    watcher->setFuture(QtConcurrent::task([shown, area, pixels, live]() -> std::optional<region_result> {
                           if (!live->load())
                               return std::nullopt;
                           if (identify_file(shown.path) != shown.file)
                               return region_result{{}, true};
                           return region_result{load_region(shown.path, area, pixels), false};
                       })
                           .onThreadPool(picture_worker())
                           .withPriority(1)
                           .spawn());
}
