/*
 * Runs a job on a worker thread and reports on it from the thread that owns the task. The worker
 * touches no widget: it posts progress and its result as queued calls to tell_progress and end.
 * Cancelling only sets the shared atomic flag, which the job has to look at itself. The task lives
 * until end schedules its deletion or its parent deletes it, and the destructor waits for the
 * worker in either case.
 */
#include "ui/export_task.h"

#include "ui/accessibility.h"
#include "ui/dialogs.h"
#include "ui/handler_guard.h"

#include <QDir>
#include <QProgressDialog>

namespace {

// A short export shows no progress at all.
constexpr int progress_after_ms = 400;

}  // namespace

QString export_summary(const export_outcome& outcome)
{
    QString text = QStringLiteral("Exported to %1").arg(QDir::toNativeSeparators(outcome.folder));
    // An outcome without a folder is taken as a print job.
    if (outcome.folder.isEmpty())
        text = QStringLiteral("Sent to the printer");
    if (!outcome.left_out.isEmpty())
        text += QStringLiteral("\n\nLeft out, as they could not be read:\n") + outcome.left_out.join(u'\n');
    return text;
}

export_task::export_task(QWidget* parent, dialogs& ask, const QString& box_title)
    : QObject(parent), parent_(parent), ask_(ask), box_title_(box_title)
{
}

export_task* export_task::start(QWidget* parent, dialogs& ask, const QString& box_title, job work)
{
    auto* task = new export_task(parent, ask, box_title);
    // A range of 0 to 0 shows a busy bar until the first progress report brings a total.
    task->progress_ = new QProgressDialog(box_title + QStringLiteral("…"), QStringLiteral("Cancel"), 0, 0, parent);
    task->progress_->setObjectName(progress_name);
    task->progress_->setWindowTitle(box_title);
    name_for_readers(task->progress_, box_title);
    task->progress_->setWindowModality(Qt::WindowModal);
    // Otherwise the dialog would reset and hide itself on reaching the maximum, while the job may
    // still be finishing.
    task->progress_->setAutoClose(false);
    task->progress_->setAutoReset(false);
    task->progress_->setMinimumDuration(progress_after_ms);
    connect(task->progress_, &QProgressDialog::canceled, task, &export_task::cancel);
    // Started last, once the dialog is set up. The raw task pointer stays valid in the worker
    // because the destructor joins the thread.
    task->thread_ = std::thread([task, work = std::move(work)] {
        export_outcome outcome;
        QString failure;
        try {
            outcome = work([task](int done, int total) {
                QMetaObject::invokeMethod(task, [task, done, total] { task->tell_progress(done, total); },
                                          Qt::QueuedConnection);
            }, task->stop_);
        } catch (const std::exception& error) {
            // An exception leaving the thread function would end the program, so its text is
            // carried over to end.
            failure = QString::fromUtf8(error.what());
        }
        // Posted after all of the job's own progress calls from this thread, so end is delivered
        // behind them.
        QMetaObject::invokeMethod(task, [task, outcome, failure] { task->end(outcome, failure); }, Qt::QueuedConnection);
    });
    return task;
}

export_task::~export_task()
{
    // The flag goes up before the join, so that a job that checks it can stop early instead of
    // being waited for in full.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    delete progress_;
}

void export_task::tell_progress(int done, int total)
{
    // Reports still queued when Cancel is pressed are dropped, as setting a value could bring the
    // hidden dialog back.
    if (!progress_ || stop_)
        return;
    progress_->setMaximum(total);
    progress_->setValue(done);
    progress_->setLabelText(QStringLiteral("%1: %2 of %3 pictures").arg(box_title_).arg(done).arg(total));
}

void export_task::end(const export_outcome& outcome, const QString& failure)
{
    // The worker posts this call as its last step, so the join is short, and the destructor then
    // finds nothing to join.
    thread_.join();
    if (progress_)
        progress_->hide();
    guarded("export", [&] {
        if (!failure.isEmpty()) {
            report_handler_error("export", failure);
            ask_.information(parent_, box_title_, QStringLiteral("Nothing was exported: %1").arg(failure));
        } else if (!outcome.cancelled) {
            ask_.information(parent_, box_title_, export_summary(outcome));
        }
    });
    // Set before the signal, so that a slot connected to finished already sees done() as true.
    done_ = true;
    emit finished();
    deleteLater();
}
