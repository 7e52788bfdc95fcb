#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <QFuture>
#include <optional>

class QWidget;
class dialogs;

// A damaged database found at start: the newest sound copy may take its place, the damaged
// file kept beside it. Without a copy, or when the person would rather not, throws
// startup_error for step 2 with what is wrong.
void offer_sound_copy(dialogs& ask, QWidget* parent, const std::optional<QString>& damage);

// The check of the whole database file, made beside the program rather than before its first
// paint: reading every page takes as long as the archive is large. It is begun once the main
// window has been painted, and its finding is taken on the window's thread when it comes, or
// sooner, waiting for it, before a window that reads the records opens.
class database_check : public QObject {
    Q_OBJECT
public:
    explicit database_check(dialogs& ask, QObject* parent = nullptr);
    // Waits for a check under way: nothing of it outlives the window.
    ~database_check() override;

    // Begins the check on a background worker (worker_registry.h); does nothing when begun already.
    void begin();
    // Takes the check's finding once, beginning the check first when it was not begun and
    // waiting for it; a damaged file is offered its sound copy through ask, over parent.
    // Throws startup_error when the damaged file stays, then and at every later take.
    void take(QWidget* parent);

signals:
    // The check ended; take it now.
    void ended();

private:
    dialogs& ask_;
    // What the check found: the damage, if any, or why the file could not be checked.
    struct finding {
        std::optional<QString> damage;
        std::optional<QString> failure;
    };
    QFuture<finding> damage_;
    bool taken_ = false;
    std::exception_ptr failure_;
};
