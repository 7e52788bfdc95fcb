#include "archive/backup_on_close.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace backups {

namespace {

// How long a stop may take: the step under way, whose writes the kernel may hold up while it
// writes out what the copy wrote before, and the removal of the temporary file. Measured at
// 10 to 80 ms with a copy of 500 MB given up.
constexpr auto stop_allowance = std::chrono::milliseconds(100);

}  // namespace

backup_on_close::backup_on_close(copy_options options)
    : options_(std::move(options)), at_start_(store::stamp_of_table())
{
}

backup_on_close::~backup_on_close()
{
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

bool backup_on_close::start()
{
    if (worker_.joinable() || !QFileInfo(options_.database).isFile())
        return false;
    // A stamp that cannot be had (a write under way) cannot tell: then a copy is made.
    const std::optional<store::table_stamp> now = store::stamp_of_table();
    if (at_start_ && now && *at_start_ == *now)
        return false;
    worker_ = std::thread([this] {
        copy_outcome outcome = copy_database(options_, stop_);
        const std::lock_guard hold(lock_);
        outcome_ = std::move(outcome);
        done_ = true;
        ended_.notify_all();
    });
    return true;
}

bool backup_on_close::finished() const
{
    const std::lock_guard hold(lock_);
    return done_;
}

copy_outcome backup_on_close::finish_within(std::chrono::milliseconds limit)
{
    if (!worker_.joinable())
        return done_ ? outcome_ : copy_outcome{copy_result::stopped, {}, QStringLiteral("no copy was started")};
    {
        std::unique_lock hold(lock_);
        const auto wait = std::max(limit - stop_allowance, std::chrono::milliseconds(0));
        if (!ended_.wait_for(hold, wait, [this] { return done_; }))
            stop_ = true;
    }
    worker_.join();
    if (outcome_.result == copy_result::failed)
        std::fprintf(stderr, "kestrova: no backup copy of the database was kept: %s\n", qPrintable(outcome_.reason));
    return outcome_;
}

}  // namespace backups
