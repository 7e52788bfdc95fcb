#pragma once

#include "archive/trash.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

// The pictures this process's open editors keep: imported and not yet stored, in an
// all-pictures entry, or chosen or written by an import under way. Such a picture may be saved
// with a record next, so its file must stay while any editor keeps it, and the other running
// copies are told of it before they delete a picture.

// One open editor's registration: while it is registered, what `held` gives counts as listed.
class picture_keeper {
public:
    explicit picture_keeper(std::function<QStringList()> held);
    picture_keeper(const picture_keeper&) = delete;
    picture_keeper& operator=(const picture_keeper&) = delete;
    ~picture_keeper();

    // No longer counted; the destructor does it too. Tell the other copies with publish_holds.
    void leave();

private:
    std::function<QStringList()> held_;
    bool registered_ = true;
};

// The picture texts that every registered keeper holds now.
QStringList held_by_open_editors();

// Tells the other copies what this process's keepers hold now.
// Throws std::runtime_error when the list cannot be written.
void publish_holds();

// How a removed picture's file fared once its move to the trash was tried.
using kept_report = std::function<void(const trash_move&)>;
// Runs one later try inside the window's handler guard, so that no error reaches the event loop.
using retry_guard = std::function<void(const std::function<void()>&)>;

// Moves a removed picture's file to the trash (under the name given) if nothing lists it,
// what the keepers hold included, once the removal lock is free. One try now (whose errors
// reach the caller); while another copy holds the lock, again every few milliseconds from the
// event loop, for at most wait_ms, after which the file stays, refused, because another copy is
// busy. report hears of every outcome but a move or a file something lists; owner ends the
// retries when it goes.
void trash_when_free(QObject* owner, const QString& path, const QString& trashed, int wait_ms, const retry_guard& guard,
                     const kept_report& report);
