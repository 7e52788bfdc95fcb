#include "archive/backup_on_close.h"

#include "pictures/worker_registry.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace backups {

namespace {

// How long a stop may take: the step under way and the removal of the temporary file. A step
// takes milliseconds, unless the kernel holds its writes up while it writes out what the copy
// wrote before; then the copy is abandoned.
constexpr auto stop_allowance = std::chrono::milliseconds(100);

}  // namespace

struct backup_on_close::shared {
    copy_options options;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    copy_outcome outcome;
    QString temporary;
};

backup_on_close::backup_on_close(copy_options options)
    : at_start_(store::stamp_of_table()), shared_(std::make_shared<shared>())
{
    shared_->options = std::move(options);
}

backup_on_close::~backup_on_close()
{
    shared_->stop = true;
    // An abandoned copy's worker is left to end with the process.
    if (started_ && !abandoned_) {
        std::unique_lock hold(shared_->lock);
        shared_->ended.wait(hold, [this] { return shared_->done; });
    }
}

bool backup_on_close::start()
{
    if (started_ || !QFileInfo(shared_->options.database).isFile())
        return false;
    // A stamp that cannot be had (a write under way) cannot tell: then a copy is made.
    const std::optional<store::table_stamp> now = store::stamp_of_table();
    if (at_start_ && now && *at_start_ == *now)
        return false;
    started_ = true;
    // On a thread reserved for it at once, never queued behind other background work: the
    // close waits for it.
    QThreadPool& pool = workers(work_kind::background);
    pool.reserveThread();
    pool.startOnReservedThread([state = shared_] {
        copy_options options = state->options;
        options.writing_into = [&](const QString& temporary) {
            const std::lock_guard hold(state->lock);
            state->temporary = temporary;
        };
        copy_outcome outcome = copy_database(options, state->stop);
        const std::lock_guard hold(state->lock);
        state->outcome = std::move(outcome);
        state->done = true;
        state->ended.notify_all();
    });
    return true;
}

bool backup_on_close::finished() const
{
    const std::lock_guard hold(shared_->lock);
    return shared_->done;
}

copy_outcome backup_on_close::finish_within(std::chrono::milliseconds limit)
{
    if (abandoned_)
        return {copy_result::abandoned, {}, {}};
    if (!started_)
        return shared_->done ? shared_->outcome : copy_outcome{copy_result::stopped, {}, QStringLiteral("no copy under way")};
    const auto is_done = [this] { return shared_->done; };
    {
        std::unique_lock hold(shared_->lock);
        if (!shared_->ended.wait_for(hold, std::max(limit - stop_allowance, std::chrono::milliseconds(0)), is_done)) {
            shared_->stop = true;
            if (!shared_->ended.wait_for(hold, stop_allowance, is_done)) {
                // Whatever the thread writes from now on goes into a file without a name.
                if (!shared_->temporary.isEmpty())
                    QFile::remove(shared_->temporary);
                abandoned_ = true;
                return {copy_result::abandoned, {}, {}};
            }
        }
    }
    if (shared_->outcome.result == copy_result::failed)
        std::fprintf(stderr, "kestrova: no backup copy of the database was kept: %s\n",
                     qPrintable(shared_->outcome.reason));
    return shared_->outcome;
}

}  // namespace backups
