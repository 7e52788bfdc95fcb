#pragma once

#include "archive/record_export.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class QProgressDialog;
class QWidget;
class dialogs;

// Long work that takes something out of the archive, run on its own thread while the window
// answers: a progress dialog (after a moment) with Cancel, then a box that says where it went
// and what was left out, or why it failed (also on the error output). A cancel says nothing:
// the person asked for it, and nothing was written.
class export_task : public QObject {
    Q_OBJECT
public:
    using job = std::function<export_outcome(const export_progress& progress, const std::atomic<bool>& stop)>;

    // Starts the job; the task deletes itself once it has said how it went.
    static export_task* start(QWidget* parent, dialogs& ask, const QString& box_title, job work);
    ~export_task() override;

    // The progress dialog's name, for tests and screen readers.
    static inline const QString progress_name = QStringLiteral("progress_export");

    void cancel() { stop_ = true; }
    // Whether it has said how it went (it is deleted soon after).
    bool done() const { return done_; }

signals:
    void finished();

private:
    export_task(QWidget* parent, dialogs& ask, const QString& box_title);
    void tell_progress(int done, int total);
    void end(const export_outcome& outcome, const QString& failure);

    QPointer<QWidget> parent_;
    dialogs& ask_;
    QString box_title_;
    QPointer<QProgressDialog> progress_;
    std::atomic<bool> stop_{false};
    bool done_ = false;
    std::thread thread_;
};

// What the box says after an export: where it went, and each picture left out with why.
QString export_summary(const export_outcome& outcome);
