/*
 * Keeps a list of the open editors' callbacks and asks them which pictures they hold, either to
 * publish that to other copies or to decide whether a file may go to the trash. The list stores
 * the address of each keeper's own member, which is why a keeper cannot be copied and must leave
 * before it dies.
 */
#include "archive/picture_keeping.h"

#include "archive/picture_holds.h"
#include "archive/picture_removal.h"
#include "store/archive_record.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

std::vector<const std::function<QStringList()>*>& open_keepers()
{
    static std::vector<const std::function<QStringList()>*> keepers;
    return keepers;
}

}  // namespace

picture_keeper::picture_keeper(std::function<QStringList()> held) : held_(std::move(held))
{
    open_keepers().push_back(&held_);
}

picture_keeper::~picture_keeper()
{
    leave();
}

void picture_keeper::leave()
{
    // Makes a second call harmless, as when the destructor follows an explicit leave.
    if (!registered_)
        return;
    registered_ = false;
    std::erase(open_keepers(), &held_);
}

QStringList held_by_open_editors()
{
    QStringList held;
    for (const auto* keeper : open_keepers())
        held << (*keeper)();
    return held;
}

void publish_holds()
{
    QStringList held = held_by_open_editors();
    // An empty text would become an empty entry in the joined list.
    held.removeAll(QString());
    publish_held_pictures(held.join(picture_separator));
}

void trash_when_free(QObject* owner, const QString& path, const QString& trashed, int wait_ms, const retry_guard& guard,
                     const kept_report& report)
{
    QElapsedTimer waited;
    waited.start();
    // While another copy holds the lock, the window answers: the tries come from its event loop.
    const auto attempt = [path, trashed, waited, wait_ms, report] {
        // The lock lives until the try ends, so the check for listings and the move happen under
        // the same lock, with the keepers asked afresh each time.
        const removal_lock lock(removal_lock::try_only{});
        if (lock.taken()) {
            if (const std::optional<trash_move> done = trash_if_unlisted(lock, path, trashed, held_by_open_editors());
                done && done->result != trash_move::outcome::moved)
                report(*done);
            return true;
        }
        if (waited.elapsed() < wait_ms)
            return false;
        report({trash_move::outcome::refused, QStringLiteral("another copy of Kestrova is busy with the pictures")});
        return true;
    };
    if (attempt())
        return;
    auto* retry = new QTimer(owner);
    retry->setInterval(20);
    QObject::connect(retry, &QTimer::timeout, owner, [retry, attempt, guard] {
        // Starts as true so that a try whose error the guard swallows ends the retries instead of
        // repeating forever.
        bool done = true;
        guard([&] { done = attempt(); });
        if (done)
            retry->deleteLater();
    });
    retry->start();
}
