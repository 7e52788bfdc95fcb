#include "archive/import_pipeline.h"

#include "store/archive_record.h"

#include <algorithm>
#include <utility>

namespace {

// How far the workers may run ahead of the writing: the pictures waiting to be written are
// encoded files, not decoded pictures, but a slow one should not let thousands pile up.
constexpr int ahead = 2 * import_pipeline::workers;

}  // namespace

QString import_progress_text(int done, int count)
{
    return QStringLiteral("Importing %1 of %2").arg(std::min(done + 1, count)).arg(count);
}

import_pipeline::import_pipeline(QStringList chosen, QSizeF box, qreal ratio, QObject* parent, QString folder)
    : QObject(parent), chosen_(std::move(chosen)), box_(box), ratio_(ratio), folder_(std::move(folder))
{
    setObjectName(QStringLiteral("import_pipeline"));
    pool_.setMaxThreadCount(workers);
    writer_.setMaxThreadCount(1);
}

import_pipeline::~import_pipeline()
{
    cancel();
    pool_.waitForDone();
    writer_.waitForDone();
}

void import_pipeline::start()
{
    const int started = std::min(workers, count());
    {
        const std::lock_guard lock(mutex_);
        running_ = started;
    }
    if (started == 0) {
        emit finished();
        return;
    }
    for (int i = 0; i < started; ++i)
        pool_.start([this] { work(); });
}

void import_pipeline::cancel()
{
    stop_ = true;
    {
        // Taken so that a worker about to wait for room cannot miss the wake-up.
        const std::lock_guard lock(mutex_);
    }
    room_.notify_all();
}

QStringList import_pipeline::held_paths()
{
    const std::lock_guard lock(mutex_);
    return chosen_ + placed_;
}

void import_pipeline::work()
{
    for (;;) {
        int index = 0;
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [this] {
                return stop_ || next_to_prepare_ >= count() || next_to_prepare_ < next_to_place_ + ahead;
            });
            if (stop_ || next_to_prepare_ >= count())
                break;
            index = next_to_prepare_++;
        }
        prepared_or_failed result;
        try {
            result.prepared = prepare_import(chosen_[index], box_, ratio_, &stop_, folder_);
        } catch (const import_cancelled&) {
            break;
        } catch (const import_refused& refused) {
            result.problem = QString::fromUtf8(refused.what());
            result.reason = refused.reason;
        } catch (const std::exception& error) {
            result.problem = QString::fromUtf8(error.what());
            result.reason = refusal_reason(result.problem, {});
        }
        {
            const std::lock_guard lock(mutex_);
            ready_.emplace(index, std::move(result));
        }
        writer_.start([this] { place_ready(); });
    }
    bool last = false;
    {
        const std::lock_guard lock(mutex_);
        last = --running_ == 0;
    }
    room_.notify_all();
    // The writer takes its tasks in the order given: this one comes after every picture
    // handed over.
    if (last)
        writer_.start([this] {
            place_ready();
            emit finished();
        });
}

void import_pipeline::place_ready()
{
    for (;;) {
        prepared_or_failed next;
        int placed = 0;
        {
            const std::lock_guard lock(mutex_);
            const auto found = ready_.find(next_to_place_);
            if (stop_ || found == ready_.end())
                return;
            placed = next_to_place_;
            next = std::move(found->second);
            ready_.erase(found);
        }
        const import_outcome outcome = place(placed, next);
        {
            const std::lock_guard lock(mutex_);
            if (!outcome.path.isEmpty())
                placed_ << outcome.path;
        }
        emit picture_done(outcome);
        {
            const std::lock_guard lock(mutex_);
            ++next_to_place_;
        }
        room_.notify_all();
    }
}

import_outcome import_pipeline::place(int index, const prepared_or_failed& ready)
{
    import_outcome outcome;
    outcome.index = index;
    outcome.chosen = chosen_[index];
    outcome.problem = ready.problem;
    outcome.reason = ready.reason;
    if (!outcome.problem.isEmpty())
        return outcome;
    try {
        outcome.path = place_import(ready.prepared, folder_, [this](const QString& path) {
            QStringList held;
            {
                const std::lock_guard lock(mutex_);
                held = placed_;
            }
            held << path;
            hold_.publish(held.join(picture_separator), folder_);
        });
        outcome.fitted = ready.prepared.fitted;
        outcome.metadata_problem = ready.prepared.metadata_problem;
        outcome.loss = ready.prepared.loss;
    } catch (const std::exception& error) {
        outcome.problem = QString::fromUtf8(error.what());
        outcome.reason = refusal_reason(outcome.problem, {});
    }
    return outcome;
}
