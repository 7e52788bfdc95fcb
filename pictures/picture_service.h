#pragma once

#include "pictures/full_size_picture.h"
#include "pictures/picture_loading.h"
#include "pictures/picture_region.h"
#include "store/file_identity.h"

#include <QObject>
#include <QRect>
#include <QSizeF>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A picture prepared from a file is used only while the file still stands where it stood when
// the picture was decoded (file_identity): replaced, touched or deleted, it is read anew.

// One picture as a window asks for it: which file, as it stands, fitted into which box.
struct picture_key {
    QString path;
    file_identity file;
    QSizeF box;
    qreal ratio = 1.0;

    bool operator==(const picture_key&) const = default;
};

// A picture decoded for a window, upright, and the file it was decoded from.
struct decoded_picture {
    QImage image;
    file_identity file;
};

// Where a decode sent to the worker stands; shared by the window and the worker.
struct display_decode;

// Fits pictures for one window on a worker thread, so the window answers while a large
// picture is decoded. A request is delivered at once when the picture is prepared, else when
// the worker has decoded it; a later request supersedes an earlier one, so after N quick
// steps the window ends on the N-th picture and never shows an older one last. A superseded
// decode stops at its next band (JPEG) or read (other formats); one that cannot stop there
// is left to finish beside the new request on a thread of its own, never ahead of it.
// After each delivery the pictures named with the request are decoded ahead, in the order
// given, after anything a window waits for. At most ready_limit pictures are kept ready.
class picture_service : public QObject {
    Q_OBJECT
public:
    explicit picture_service(QObject* parent = nullptr);
    ~picture_service() override;

    // ahead: the pictures a person may ask for next, the likeliest first; only the first
    // ahead_limit of them are decoded ahead.
    void request(const QString& path, QSizeF box, qreal ratio, const QStringList& ahead = {});
    // Drops the request waiting for its picture, if any; the window shows something else.
    void forget_request();
    bool waiting() const { return wanted_.has_value(); }
    // How many decoded pictures are kept ready for this window.
    int ready_count() const { return static_cast<int>(ready_.size()); }
    // The picture at path as kept ready, whatever the box it was fitted to; nothing when none is.
    decoded_picture ready_picture(const QString& path) const;
    // Whether the pictures to decode ahead are all decoded (or could not be).
    bool ahead_done() const { return jobs_.empty() && !wanted_ && !ahead_pending_; }

    // Decodes the part `area` (in the file's pixels) of the picture on show at `pixels`, on the
    // worker, before any picture decoded ahead; a later part asked for supersedes an earlier
    // one. The part is delivered only while the file is as it was when the picture on show
    // was read; else the file is reported outdated, and the picture is to be read anew.
    void request_region(QRect area, QSize pixels);
    // Whether the picture on show is held decoded at full size, so that a zoomed view is cut
    // from it at once instead of decoded.
    bool holds_full_size() const { return full_.has_value(); }
    // Only a window that zooms wants its pictures at full size; off until it says so.
    void decode_full_size_on_rest(bool wanted) { full_size_on_rest_ = wanted; }
    // How long the person rests on a picture before it is decoded at full size: a step at a
    // person's pace is quicker, so stepping never decodes pictures at full size that are
    // stepped past.
    static constexpr int full_size_after_ms = 300;
    // The picture on show as it was asked for; nothing before the first delivery.
    const std::optional<picture_key>& on_show() const { return on_show_; }

    // The memory budget of a window: the picture on show, the one waited for and six decoded
    // ahead, each fitted to the window's box (at 1320 x 885 about 4.7 MB each, 37 MB in all).
    static constexpr int ready_limit = 8;
    static constexpr int ahead_limit = 6;
    // How long a request may wait before the window shows that it is busy: longer than an
    // unprepared 24-megapixel JPEG takes to decode at its scale on an ordinary machine, so
    // the old picture is dimmed only for a wait a person notices, never just before the new
    // one comes.
    static constexpr int busy_after_ms = 400;

    // Decodes running on the worker threads, of every window.
    static int decodes_running();
    // Decodes that were stopped part way because nothing wanted their picture any more.
    static int decodes_stopped();

    // How this window's pictures are decoded: load_fitted_unless_stopped unless told otherwise
    // (tests put a decode here that does not stop when asked).
    using decoder = std::function<std::optional<shown_picture>(const QString& path, QSizeF box, qreal ratio,
                                                               const still_wanted& wanted)>;
    void decode_with(decoder decode) { decode_ = std::move(decode); }

signals:
    void delivered(const QString& path, const shown_picture& picture);
    // The request now waiting has taken longer than busy_after_ms.
    void busy();
    void region_delivered(const QString& path, QRect area, const QImage& image);
    void region_outdated(const QString& path);

private:
    struct job {
        picture_key key;
        std::shared_ptr<display_decode> state;
    };
    struct prepared {
        picture_key key;
        shown_picture picture;
    };

    void submit(const picture_key& key, bool first);
    void finished(const picture_key& key, const std::optional<shown_picture>& result);
    void deliver(const QString& path, const shown_picture& picture);
    void prepare_neighbours();
    void hold(const picture_key& key, const shown_picture& picture);
    const prepared* find_ready(const picture_key& key) const;
    job* find_job(const picture_key& key);

    std::optional<picture_key> wanted_;
    std::optional<picture_key> on_show_;
    QStringList neighbours_;
    std::vector<picture_key> keep_;  // what is held: the picture on show and its neighbours
    std::vector<job> jobs_;          // sent to the worker, not yet back
    std::vector<prepared> ready_;
    void decode_full_size();
    void drop_full_size();

    QTimer busy_timer_;
    QTimer rest_timer_;  // the person rests on the picture on show
    struct full_size {
        picture_key key;
        full_size_picture picture;
    };
    std::optional<full_size> full_;
    bool full_size_on_rest_ = false;
    std::shared_ptr<std::atomic<bool>> full_live_;  // the full-size decode under way
    std::shared_ptr<std::atomic<bool>> region_live_;  // the part asked for last
    quint64 region_serial_ = 0;
    bool ahead_pending_ = false;  // delivered; the pictures ahead are not sent yet
    decoder decode_ = load_fitted_unless_stopped;
};

// At the end of the program: tells every display decode to stop and waits up to grace_ms for
// the worker threads, then returns exit_code. A decode that still runs then (one that cannot
// stop where it is) is not waited for: a display decode writes nothing, so the process ends
// at once with exit_code. A decode that is asked to stop does so within a band of scanlines or
// a read of the file, well within the grace, which is short enough that quitting never seems
// to hang.
int leave_display_decodes(int exit_code, int grace_ms = 250);
