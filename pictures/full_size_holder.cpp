/*
 * Turns a pause on one picture into a full-size decode on the display worker and serves zoomed
 * parts from the result. rest_on starts the timer, its timeout runs decode, and the finished
 * handler fills full_, which cut reads. drop undoes whichever of these stages has been reached.
 * The worker's task shares only the atomic flag behind live_ with the holder.
 */
#include "pictures/full_size_holder.h"

#include "pictures/picture_decoders.h"
#include "pictures/worker_registry.h"

#include <QFutureWatcher>
#include <QtConcurrent/qtconcurrenttask.h>

full_size_holder::full_size_holder(QObject* parent) : QObject(parent)
{
    rest_timer_.setSingleShot(true);
    rest_timer_.setInterval(after_ms);
    connect(&rest_timer_, &QTimer::timeout, this, &full_size_holder::decode);
}

full_size_holder::~full_size_holder()
{
    // The task can outlive the holder: it owns a share of the flag and sees the false there.
    if (live_)
        live_->store(false);
}

void full_size_holder::rest_on(const picture_key& shown)
{
    drop();
    if (!wanted_)
        return;
    resting_ = shown;
    rest_timer_.start();
}

void full_size_holder::drop()
{
    rest_timer_.stop();
    resting_.reset();
    full_.reset();
    if (live_)
        live_->store(false);
    live_.reset();
}

// Decoded into the worker's pooled buffer. A file that is not held at full size (not a JPEG),
// or one over the decoder's limit, is left to the region decodes.
void full_size_holder::decode()
{
    if (!resting_ || full_ || live_)
        return;
    auto live = std::make_shared<std::atomic<bool>>(true);
    live_ = live;
    const picture_key shown = *resting_;
    auto* watcher = new QFutureWatcher<full_size_picture>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, shown, live] {
        const full_size_picture picture = watcher->result();
        watcher->deleteLater();
        // A dropped decode may still deliver a result; comparing the flags keeps it from clearing
        // live_ or filling full_ in place of a newer one.
        if (!live->load() || live_ != live)
            return;
        live_.reset();
        if (picture.isNull() || !resting_ || !(*resting_ == shown) || identify_file(shown.path) != shown.file)
            return;
        full_ = held{shown, picture};
    });
    watcher->setFuture(QtConcurrent::task([shown, live]() -> full_size_picture {
                           if (!live->load())
                               return {};
                           return decode_full_size(shown.path, [&live] { return live->load(); });
                       })
                           .onThreadPool(workers(work_kind::display))
                           // Before the pictures decoded ahead: a zoom is likelier than many steps.
                           .withPriority(1)
                           .spawn());
}

full_size_holder::cut_outcome full_size_holder::cut(const picture_key& shown, QRect area, QSize pixels, QImage& part)
{
    if (!full_ || !(full_->key == shown) || !QRect(QPoint(0, 0), full_->picture.size()).contains(area) ||
        pixels != area.size())
        return cut_outcome::not_held;
    // A mismatch lets go of the resting key too, so the picture is decoded again only after
    // another rest_on.
    if (identify_file(shown.path) != full_->key.file) {
        drop();
        return cut_outcome::outdated;
    }
    part = full_->picture.cut(area);
    return cut_outcome::cut;
}
