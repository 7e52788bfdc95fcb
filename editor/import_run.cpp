/*
 * Runs one import for a window: it owns the pipeline, counts the outcomes on a progress dialog,
 * and passes stored pictures on by signal. The constructor connects everything but starts nothing;
 * start_later() does that. Each outcome passes through take(), and end() clears the dialog away
 * before finished is emitted.
 */
#include "editor/import_run.h"

#include "archive/import_pipeline.h"
#include "ui/handler_guard.h"

#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <limits>

import_run::import_run(const QStringList& chosen, QSizeF box, QWidget* window) : QObject(window)
{
    // The window is dereferenced here, so it must not be null; its pixel ratio goes to the
    // pipeline along with the box.
    pipeline_ = new import_pipeline(chosen, box, window->devicePixelRatioF(), this);
    connect(pipeline_, &import_pipeline::picture_done, this,
            [this](const import_outcome& outcome) { guarded("add_image", [&] { take(outcome); }); });
    connect(pipeline_, &import_pipeline::finished, this, [this] { guarded("add_image", [&] { end(); }); });
    build_progress(window);
}

import_run::~import_run()
{
    // Deleted here, while this object's members still exist; left to QObject's own clean-up of
    // children, it would outlive failed_.
    delete pipeline_;
    // The dialog is the window's child and would otherwise outlast this run. After end() the
    // pointer is null and this does nothing.
    delete progress_;
}

void import_run::build_progress(QWidget* window)
{
    progress_ = new QProgressDialog(window);
    progress_->setObjectName(QStringLiteral("progress_import_admin"));
    progress_->setWindowTitle(QStringLiteral("Add image"));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    // The dialog's own timer would show it on its own schedule; this run shows it.
    progress_->setMinimumDuration(std::numeric_limits<int>::max());
    // The bar is set directly: the dialog's setValue runs the event loop inside a modal
    // dialog, and the next picture would be taken in the middle of this one.
    bar_ = new QProgressBar(progress_);
    // The dialog takes ownership of the bar, so deleting the dialog deletes both.
    progress_->setBar(bar_);
    bar_->setRange(0, count());
    bar_->setValue(0);
    progress_->setLabelText(import_progress_text(0, count()));
    progress_->hide();
    connect(progress_, &QProgressDialog::canceled, pipeline_, &import_pipeline::cancel);
    // The dialog is the timer's context: if the import ends and deletes it within the delay, the
    // callback never runs and nothing flashes up. A run cancelled by then stays hidden too.
    QTimer::singleShot(progress_after_ms, progress_, [this] {
        if (!pipeline_->cancelled())
            progress_->show();
    });
}

void import_run::start_later()
{
    // The call is queued on the pipeline, so it is dropped if the pipeline is deleted before the
    // event loop gets to it.
    QMetaObject::invokeMethod(pipeline_, &import_pipeline::start, Qt::QueuedConnection);
}

int import_run::count() const
{
    return pipeline_->count();
}

QStringList import_run::held_paths() const
{
    return pipeline_->held_paths();
}

void import_run::take(const import_outcome& outcome)
{
    // Failed files count as well: with three chosen and one failed, the bar still reaches 3.
    ++done_;
    bar_->setValue(done_);
    progress_->setLabelText(import_progress_text(done_, count()));
    if (!outcome.problem.isEmpty()) {
        failed_ << outcome.chosen;
        report_handler_error("add_image", outcome.problem);
        return;
    }
    // Missing metadata is only reported; the picture itself was stored and still goes on to the
    // window.
    if (!outcome.metadata_problem.isEmpty())
        report_handler_error("add_image", outcome.metadata_problem);
    emit picture_stored(outcome);
}

void import_run::end()
{
    // The modal dialog goes before the signal, so it no longer blocks the window when the
    // receivers of finished act.
    delete progress_;
    progress_ = nullptr;
    bar_ = nullptr;
    emit finished();
}
