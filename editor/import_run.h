#pragma once

#include <QObject>
#include <QSizeF>
#include <QStringList>

class import_pipeline;
struct import_outcome;
class QProgressBar;
class QProgressDialog;
class QWidget;

// One import started from an editor: its pipeline and the progress dialog that shows, with
// Cancel, once the import has taken progress_after_ms. A failed file is reported on the error
// output and kept for the summary; a stored one goes on to the window.
class import_run : public QObject {
    Q_OBJECT
public:
    // How long an import may take before its progress dialog shows.
    static constexpr int progress_after_ms = 500;

    import_run(const QStringList& chosen, QSizeF box, QWidget* window);
    // The workers stop before the window they report to goes.
    ~import_run() override;

    // Starts from the event loop, so that whoever follows this import is connected to it
    // before the first picture is done.
    void start_later();

    int count() const;
    const QStringList& failed() const { return failed_; }
    // What the import is writing or has written and the window has not yet taken.
    QStringList held_paths() const;

signals:
    // A chosen file stored into images (perhaps without its metadata).
    void picture_stored(const import_outcome& outcome);
    // After the last file; the progress dialog is gone.
    void finished();

private:
    void build_progress(QWidget* window);
    void take(const import_outcome& outcome);
    void end();

    import_pipeline* pipeline_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    QProgressBar* bar_ = nullptr;
    int done_ = 0;
    QStringList failed_;
};
