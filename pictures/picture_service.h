#pragma once

#include "pictures/ahead_cache.h"
#include "pictures/full_size_holder.h"
#include "pictures/picture_key.h"
#include "pictures/picture_loading.h"
#include "pictures/picture_region.h"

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
    int ready_count() const { return ready_.count(); }
    // The picture at path as kept ready, whatever the box it was fitted to; nothing when none is.
    decoded_picture ready_picture(const QString& path) const { return ready_.ready_picture(path); }
    // Whether the pictures to decode ahead are all decoded (or could not be).
    bool ahead_done() const { return jobs_.empty() && !wanted_ && !ahead_pending_; }

    // Decodes the part `area` (in the file's pixels) of the picture on show at `pixels`, on the
    // worker, before any picture decoded ahead; a later part asked for supersedes an earlier
    // one. The part is delivered only while the file is as it was when the picture on show
    // was read; else the file is reported outdated, and the picture is to be read anew.
    void request_region(QRect area, QSize pixels);
    // Whether the picture on show is held decoded at full size, so that a zoomed view is cut
    // from it at once instead of decoded.
    bool holds_full_size() const { return full_.holds(); }
    // Only a window that zooms wants its pictures at full size; off until it says so.
    void decode_full_size_on_rest(bool wanted) { full_.set_wanted(wanted); }
    static constexpr int full_size_after_ms = full_size_holder::after_ms;
    // The picture on show as it was asked for; nothing before the first delivery.
    const std::optional<picture_key>& on_show() const { return on_show_; }

    static constexpr int ready_limit = ahead_cache::limit;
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

    void submit(const picture_key& key, bool first);
    void finished(const picture_key& key, const std::optional<shown_picture>& result);
    void deliver(const QString& path, const shown_picture& picture);
    void prepare_neighbours();
    job* find_job(const picture_key& key);

    std::optional<picture_key> wanted_;
    std::optional<picture_key> on_show_;
    QStringList neighbours_;
    std::vector<job> jobs_;  // sent to the worker, not yet back

    QTimer busy_timer_;
    // The three owners: this loader (the request waited for and the parts of the picture on
    // show), the pictures decoded ahead, and the picture held at full size.
    ahead_cache ready_;
    full_size_holder full_;
    std::shared_ptr<std::atomic<bool>> region_live_;  // the part asked for last
    quint64 region_serial_ = 0;
    bool ahead_pending_ = false;  // delivered; the pictures ahead are not sent yet
    decoder decode_ = load_fitted_unless_stopped;
};
