/*
 * Runs the database check on the background pool and brings its outcome to the window's thread.
 * The worker packs damage or an error's text into a finding and emits ended; take then waits for
 * the finding, turns an error into startup_error, and passes damage to offer_sound_copy. The first
 * take settles the matter: later ones return at once or rethrow the stored failure.
 */
#include "shell/database_check.h"

#include "archive/backup_names.h"
#include "archive/damaged_database.h"
#include "shell/startup.h"
#include "ui/dialogs.h"
#include "pictures/worker_registry.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

void offer_sound_copy(dialogs& ask, QWidget* parent, const std::optional<QString>& damage)
{
    if (!damage)
        return;
    // Always throws, so the code after a call to it can rely on the copy being there and restored.
    const auto fail = [](const QString& cause) { throw startup_error(2, QStringLiteral("open the database"), cause); };
    const QString reason = QStringLiteral("%1 is damaged: %2").arg(backups::database_path, *damage);
    const std::optional<backups::sound_copy> copy = backups::newest_sound_copy();
    if (!copy)
        fail(reason);
    const QString records = copy->records == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(copy->records);
    const QString text = QStringLiteral("The archive's database %1 is damaged: %2.\n\nRestore the copy of %3, which holds %4? "
                                        "The damaged file is kept.")
                             .arg(backups::database_path, *damage, shown_time(copy->taken), records);
    // 0 is the index of Restore; any other answer counts as a refusal.
    if (ask.choose(parent, QStringLiteral("Kestrova"), text, {QStringLiteral("Restore"), QStringLiteral("Quit")}) != 0)
        fail(reason);
    QString kept;
    try {
        kept = backups::restore_copy(*copy);
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
    }
    std::fprintf(stderr, "kestrova: %s was damaged and is kept as %s; the copy of %s (%s) is in its place\n",
                 qPrintable(backups::database_path), qPrintable(kept), qPrintable(shown_time(copy->taken)),
                 qPrintable(records));
}

database_check::database_check(dialogs& ask, QObject* parent) : QObject(parent), ask_(ask) {}

database_check::~database_check()
{
    // The worker's lambda uses this object, so it must finish before the members go.
    if (damage_.isValid())
        damage_.waitForFinished();
}

void database_check::begin()
{
    // Both the timer after the first paint and take call this, whichever comes first; the other
    // call finds the future valid and starts no second check.
    if (damage_.isValid() || taken_)
        return;
    // The signal crosses to this object's thread as a posted event, which goes with the object.
    damage_ = QtConcurrent::run(&workers(work_kind::background), [this] {
        // Its destructor emits ended on both return paths. That happens before the future holds
        // the finding, so a receiver must still wait through result().
        struct announce {
            database_check* check;
            ~announce() { emit check->ended(); }
        } at_the_end{this};
        try {
            return finding{backups::damage_of(), std::nullopt};
        } catch (const std::exception& error) {
            return finding{std::nullopt, QString::fromUtf8(error.what())};
        }
    });
}

void database_check::take(QWidget* parent)
{
    if (taken_) {
        if (failure_)
            std::rethrow_exception(failure_);
        return;
    }
    begin();
    // Set before the question is asked, so a take that arrives while choose is still open does not
    // ask again.
    taken_ = true;
    try {
        const finding found = damage_.result();
        if (found.failure)
            throw startup_error(2, QStringLiteral("open the database"), *found.failure);
        offer_sound_copy(ask_, parent, found.damage);
    } catch (const startup_error&) {
        // The damaged file stays: so does the answer, for every window that asks after.
        failure_ = std::current_exception();
        throw;
    }
}
