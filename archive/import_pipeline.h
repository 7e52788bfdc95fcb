#pragma once

#include "archive/picture_holds.h"
#include "archive/picture_import.h"
#include "pictures/worker_registry.h"

#include <QObject>
#include <QSizeF>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

// The progress dialog's text while picture done + 1 of count is under way: "Importing 12 of 200".
QString import_progress_text(int done, int count);

// The information box after an import of several files in which some failed: how many, and
// which (the first ten by name; the error output has every reason).
QString import_summary(const QStringList& failed, int chosen);

// One chosen file at the end of an import: where it was stored, or why it was not.
struct import_outcome {
    int index = 0;            // its place among the chosen files
    QString chosen;
    QString path;             // the stored path; empty when it failed
    shown_picture fitted;     // the decoded picture fitted into the box; empty when not decoded
    QString problem;          // why it failed
    QString metadata_problem; // stored, but without its metadata: why
};

// Imports several chosen pictures off the window's thread. Two workers (both cores) decode and
// encode pictures side by side; a writer then puts each picture into place in the order
// chosen, so a name clash between two chosen files resolves as one import after the other
// would. A worker holds at most two decoded full-size pictures (the decode and its upright
// copy), the writer two only while it compares a picture with a stored one of the same name,
// and the workers run at most a few pictures ahead of the writing. cancel() stops after the pictures already written: a decode or an encode under way
// is given up at once, and no picture is left half-written.
class import_pipeline : public QObject {
    Q_OBJECT
public:
    import_pipeline(QStringList chosen, QSizeF box, qreal ratio, QObject* parent = nullptr,
                    QString folder = images_folder);
    // Cancels and waits for the workers.
    ~import_pipeline() override;

    void start();
    void cancel();
    bool cancelled() const { return stop_.load(); }
    int count() const { return static_cast<int>(chosen_.size()); }
    // The chosen files and the stored paths written so far: until the window has taken the
    // pictures into its imports, their files must stay.
    QStringList held_paths();

    static constexpr int workers = 2;

signals:
    // Each chosen file once, in order, sent from a worker as soon as it is written into place
    // (or has failed) and before the next one is: a receiver on the window's thread gets it
    // queued.
    void picture_done(const import_outcome& outcome);
    // After the last picture_done; also after a cancel.
    void finished();

private:
    struct prepared_or_failed {
        prepared_picture prepared;
        QString problem;
    };

    void work();
    // Writes whatever is ready, in order; runs on the writer.
    void place_ready();
    import_outcome place(int index, const prepared_or_failed& ready);

    const QStringList chosen_;
    const QSizeF box_;
    const qreal ratio_;
    const QString folder_;
    std::atomic<bool> stop_{false};

    std::mutex mutex_;
    std::condition_variable room_;
    int next_to_prepare_ = 0;
    int next_to_place_ = 0;
    int running_ = 0;
    std::map<int, prepared_or_failed> ready_;
    QStringList placed_;
    // The paths written so far and the one being written or reused, for removals in every
    // copy: the window publishes them only once it has taken them. Used by the writer alone.
    picture_hold hold_;

    import_under_way counted_;  // thumbnails leave the import its cores while it lives
    QThreadPool pool_;
    // Writing a picture into place mostly waits for the disk (two syncs); a thread of its own
    // does it, in order, while both workers go on decoding and encoding.
    QThreadPool writer_;
};
