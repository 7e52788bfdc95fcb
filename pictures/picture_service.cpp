#include "pictures/picture_service.h"

#include "pictures/picture_decoders.h"
#include "pictures/worker_registry.h"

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

struct display_decode {
    enum stage_t : int { queued, running, running_beside, done };
    std::atomic<bool> live{true};     // false: stop at the next band or read, or skip it
    std::atomic<bool> waited{false};  // a window waits for it, rather than decoding it ahead
    std::atomic<int> stage{queued};
};

namespace {

// The registry's display worker, one for every window: the picture a window waits for goes
// before the ones decoded ahead, and decoding ahead never takes every core from the window
// that paints, an import or the thumbnails.
QThreadPool& picture_worker()
{
    return workers(work_kind::display);
}

// Every decode sent to the worker and not yet back, of every window; used on the GUI thread only.
std::vector<std::shared_ptr<display_decode>>& sent_decodes()
{
    static std::vector<std::shared_ptr<display_decode>> sent;
    // When the program leaves, every display decode is told to stop.
    static const stoppable_work stop_them([] {
        for (const auto& decode : sent)
            decode->live.store(false);
    });
    return sent;
}

// A decode that a window no longer waits for must not keep the one it waits for queued: one
// that is still running (it cannot stop where it is, or is decoding ahead) gets a thread of
// its own, handed back when it ends.
void let_waited_pass()
{
    for (const auto& sent : sent_decodes()) {
        if (sent->live.load() && sent->waited.load())
            continue;
        int running = display_decode::running;
        if (sent->stage.compare_exchange_strong(running, display_decode::running_beside))
            picture_worker().releaseThread();
    }
}

using decoded = std::optional<shown_picture>;  // nothing: skipped or stopped, no longer wanted

std::atomic<int> stopped_count{0};

}  // namespace

int picture_service::decodes_running()
{
    return static_cast<int>(std::count_if(sent_decodes().begin(), sent_decodes().end(), [](const auto& sent) {
        const int stage = sent->stage.load();
        return stage == display_decode::running || stage == display_decode::running_beside;
    }));
}

int picture_service::decodes_stopped()
{
    return stopped_count.load();
}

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
        sent.state->live.store(false);
    if (region_live_)
        region_live_->store(false);
}

void picture_service::request(const QString& path, QSizeF box, qreal ratio, const QStringList& ahead)
{
    const picture_key key{path, identify_file(path), box, ratio};
    full_.drop();
    neighbours_ = ahead.mid(0, ahead_limit);
    wanted_ = key;
    // Nothing sent for an earlier request is wanted any more, unless it is this picture.
    for (job& sent : jobs_) {
        sent.state->live.store(sent.key == key);
        sent.state->waited.store(sent.key == key);
    }
    if (const shown_picture* ready = ready_.find(key)) {
        const shown_picture picture = *ready;
        deliver(path, picture);
        return;
    }
    if (!find_job(key))
        submit(key, true);
    let_waited_pass();
    busy_timer_.start();
}

void picture_service::forget_request()
{
    full_.drop();
    wanted_.reset();
    busy_timer_.stop();
    for (job& sent : jobs_)
        sent.state->live.store(false);
}

void picture_service::submit(const picture_key& key, bool first)
{
    auto state = std::make_shared<display_decode>();
    state->waited.store(first);
    jobs_.push_back({key, state});
    // A window closed while its decodes ran never hears of them again.
    std::erase_if(sent_decodes(), [](const auto& sent) { return sent->stage.load() == display_decode::done; });
    sent_decodes().push_back(state);
    auto* watcher = new QFutureWatcher<decoded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        finished(key, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::task([key, state, decode = decode_]() -> decoded {
                           int queued = display_decode::queued;
                           state->stage.compare_exchange_strong(queued, display_decode::running);
                           decoded result;
                           if (state->live.load()) {
                               result = decode(key.path, key.box, key.ratio, [&state] { return state->live.load(); });
                               if (!result)
                                   ++stopped_count;
                           }
                           if (state->stage.exchange(display_decode::done) == display_decode::running_beside)
                               picture_worker().reserveThread();
                           return result;
                       })
                           .onThreadPool(picture_worker())
                           .withPriority(first ? 1 : 0)
                           .spawn());
}

void picture_service::finished(const picture_key& key, const decoded& result)
{
    const auto sent = std::find_if(jobs_.begin(), jobs_.end(), [&](const job& j) { return j.key == key; });
    if (sent != jobs_.end()) {
        std::erase(sent_decodes(), sent->state);
        jobs_.erase(sent);
    }
    if (result && result->ok())
        ready_.hold(key, *result, wanted_ && *wanted_ == key);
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
    if (picture.ok() && on_show_)
        full_.rest_on(*on_show_);
    // The neighbours are decoded once the window has painted what it waits for.
    ahead_pending_ = true;
    QTimer::singleShot(0, this, &picture_service::prepare_neighbours);
}

void picture_service::prepare_neighbours()
{
    ahead_pending_ = false;
    if (wanted_ || !on_show_)
        return;
    std::vector<picture_key> keep{*on_show_};
    std::vector<picture_key> ahead;
    for (const QString& path : std::as_const(neighbours_)) {
        picture_key key{path, identify_file(path), on_show_->box, on_show_->ratio};
        keep.push_back(key);
        // A missing file is told when it is shown; there is nothing to decode ahead.
        if (key.file.size >= 0)
            ahead.push_back(std::move(key));
    }
    ready_.keep_only(std::move(keep));
    for (job& sent : jobs_)
        sent.state->live.store(ready_.kept(sent.key));
    for (const picture_key& key : ahead)
        if (!ready_.find(key) && !find_job(key))
            submit(key, false);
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
    // Held at full size: the part is cut from it at once, while the file is the one it came from.
    // Below 100 % a part is decoded at a reduced DCT scale, which a scaled cut would not match.
    QImage part;
    if (const auto held = full_.cut(*on_show_, area, pixels, part); held != full_size_holder::cut_outcome::not_held) {
        if (region_live_)
            region_live_->store(false);
        ++region_serial_;
        if (held == full_size_holder::cut_outcome::outdated)
            emit region_outdated(on_show_->path);
        else
            emit region_delivered(on_show_->path, area, part);
        return;
    }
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
                           std::optional<decoded_region> region =
                               load_region_unless_stopped(shown.path, area, pixels, [&live] { return live->load(); });
                           if (!region)
                               return std::nullopt;
                           return region_result{std::move(*region), false};
                       })
                           .onThreadPool(picture_worker())
                           .withPriority(1)
                           .spawn());
}
