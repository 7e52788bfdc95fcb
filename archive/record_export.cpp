/*
 * Writes records as folders of pictures, thumbnails and HTML pages. write_record does the work for
 * one record: worker threads prepare its pictures while the calling thread takes them in order,
 * writes them and collects the album, from which the pages and text are made at the end.
 * export_record calls it once with no base, export_archive once per record with a base of its own,
 * adding a top index. A stop travels as export_stopped up to these two, past finish(), and becomes
 * a cancelled outcome; other errors pass on to the caller.
 */
#include "archive/record_export.h"

#include "archive/album_pages.h"
#include "archive/export_folder.h"
#include "archive/export_names.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// Unwinds an export from any depth. Both export functions catch it, so their callers see cancelled
// and no exception.
struct export_stopped {};

// Prepares pictures 0..count-1 on two workers, at most `ahead` beyond the one being written,
// and hands each to `write` in order on the calling thread.
class ordered_preparation {
public:
    // paths and stop are kept by reference and must outlive this object; options are copied.
    ordered_preparation(const QStringList& paths, const export_options& options, const std::atomic<bool>& stop)
        : paths_(paths), options_(options), stop_(stop)
    {
        // hardware_concurrency() may answer 0, which counts as one core. A single picture starts
        // one worker, an empty list none.
        const unsigned cores = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
        for (unsigned i = 0; i < cores && i < static_cast<unsigned>(paths.size()); ++i)
            workers_.emplace_back([this] { work(); });
    }
    ~ordered_preparation()
    {
        {
            // Set under the mutex, so a worker that has just tested its condition and is about to
            // sleep cannot miss the wake-up. The joins then keep the members alive until the last
            // worker has left, also when write_record is left by an exception.
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }
    ordered_preparation(const ordered_preparation&) = delete;
    ordered_preparation& operator=(const ordered_preparation&) = delete;

    // The picture at index, once prepared; the caller takes them in order.
    exported_picture take(int index)
    {
        std::unique_lock lock(mutex_);
        // Pictures may be finished out of order, so this waits for the one index. Asking for the
        // same index twice would wait forever, as its entry is erased below.
        changed_.wait(lock, [&] { return done_.count(index) > 0; });
        exported_picture picture = std::move(done_[index]);
        done_.erase(index);
        // Moves the window on: after take(0) taken_ is 1, and the workers may start indexes up to
        // 3.
        taken_ = index + 1;
        changed_.notify_all();
        return picture;
    }

private:
    // Bounds the memory: at most three pictures are being prepared or lie finished in done_ at one
    // time.
    static constexpr int ahead = 3;

    void work()
    {
        for (;;) {
            int index = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return ended_ || (next_ < paths_.size() && next_ < taken_ + ahead); });
                if (ended_)
                    return;
                // Claimed under the mutex, so no two workers prepare the same picture.
                index = next_++;
            }
            exported_picture picture;
            try {
                // Runs without the mutex, both to let the other worker go on and because ended()
                // locks it itself.
                picture = prepare_exported(paths_.at(index), options_, [this] { return !stop_.load() && !ended(); });
            } catch (const std::exception& error) {
                // Out of memory for one huge picture, say: that picture is left out, not the export.
                picture = exported_picture{};
                picture.problem = QString::fromUtf8(error.what());
            }
            {
                // Stored whatever the result, also for a stopped or failed picture; otherwise
                // take() would wait for it without end.
                std::lock_guard lock(mutex_);
                done_[index] = std::move(picture);
            }
            changed_.notify_all();
        }
    }
    bool ended()
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }

    const QStringList& paths_;
    const export_options options_;
    const std::atomic<bool>& stop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, exported_picture> done_;
    int next_ = 0;
    int taken_ = 0;
    bool ended_ = false;
    std::vector<std::thread> workers_;
};

// One count serves a whole export, so in export_archive the numbers run on from record to record.
struct progress_count {
    const export_progress& tell;
    int done = 0;
    int total = 0;
    void step()
    {
        ++done;
        // An empty function means nobody wants to be told.
        if (tell)
            tell(done, total);
    }
};

struct written_record {
    album_record album;
    QStringList left_out;
};

QString thumbnail_name(int index, int count)
{
    // At least two digits, more when the count needs them: the first of 8 pictures is 01.jpg, the
    // first of 120 is 001.jpg.
    const int digits = std::max(2, static_cast<int>(QString::number(count).size()));
    return QStringLiteral("%1/%2.jpg").arg(album_thumbnails_folder).arg(index + 1, digits, 10, QChar(u'0'));
}

// Writes the record's pictures, album and text into `base` ("" for the folder itself) of the
// folder being made.
written_record write_record(export_folder& folder, const QString& base, const archive_record& record,
                            const export_options& options, progress_count& progress, const std::atomic<bool>& stop)
{
    const QString prefix = base.isEmpty() ? QString() : base + u'/';
    const picture_list paths = read_picture_list(record.picture);
    const int count = static_cast<int>(paths.size());
    written_record written;
    written.album = {record.title, record.date, record.content, {}};
    folder.make_folder(prefix + album_pages_folder);
    {
        // The inner scope ends the workers before the pages are written.
        ordered_preparation preparation(paths, options, stop);
        for (int i = 0; i < count; ++i) {
            exported_picture picture = preparation.take(i);
            // A stop may be seen here first or by the worker, which then hands over a picture
            // marked stopped.
            if (stop.load() || picture.stopped)
                throw export_stopped{};
            // The number is the place in the record, so when the second picture is left out, the
            // third is still given 3.
            const QString name = exported_picture_name(i + 1, count, paths.at(i), options.long_side > 0);
            if (!picture.problem.isEmpty()) {
                written.left_out << QStringLiteral("%1: %2").arg(paths.at(i), picture.problem);
            } else {
                folder.write_file(prefix + name, picture.bytes);
                const QString thumbnail = thumbnail_name(i, count);
                if (!picture.thumbnail.isEmpty())
                    folder.write_file(prefix + thumbnail, picture.thumbnail);
                // Without a thumbnail the picture's own file stands in for it in the pages.
                written.album.pictures.push_back(
                    {name, picture.thumbnail.isEmpty() ? name : thumbnail, picture.thumbnail_size});
            }
            // Pictures left out count too, so the count still reaches the total.
            progress.step();
        }
    }
    // Pages are numbered among the pictures that were written: with one of five left out there are
    // four pages, 0 to 3.
    const int shown = static_cast<int>(written.album.pictures.size());
    for (int i = 0; i < shown; ++i)
        folder.write_file(prefix + album_pages_folder + u'/' + album_page_name(i, shown),
                          album_picture_page(written.album, i).toUtf8());
    folder.write_file(prefix + QStringLiteral("index.html"), album_index_page(written.album).toUtf8());
    folder.write_file(prefix + QStringLiteral("record.txt"), record_text(written.album, written.left_out).toUtf8());
    return written;
}

int picture_count(const archive_record& record)
{
    return static_cast<int>(read_picture_list(record.picture).size());
}

}  // namespace

export_outcome export_record(const archive_record& record, const export_options& options, const QString& into,
                             const export_progress& progress, const std::atomic<bool>& stop)
{
    sweep_unfinished_exports(into);
    export_folder folder(into);
    progress_count count{progress, 0, picture_count(record)};
    export_outcome outcome;
    try {
        const written_record written = write_record(folder, QString(), record, options, count, stop);
        // A stop that came while the pages were being written still counts, up to the moment the
        // folder gets its name.
        if (stop.load())
            throw export_stopped{};
        outcome.left_out = written.left_out;
        outcome.pictures = static_cast<int>(written.album.pictures.size());
        const QString name = safe_folder_name(record.title);
        outcome.folder = folder.finish([&](int sequence) { return numbered_name(name, sequence); });
    } catch (const export_stopped&) {
        outcome.cancelled = true;
    }
    return outcome;
}

export_outcome export_archive(const std::vector<archive_record>& records, const export_options& options,
                              const QString& into, const export_progress& progress, const std::atomic<bool>& stop)
{
    sweep_unfinished_exports(into);
    export_folder folder(into);
    progress_count count{progress, 0, 0};
    // Counted beforehand, so that the first report already has the final total.
    for (const archive_record& record : records)
        count.total += picture_count(record);
    export_outcome outcome;
    try {
        std::vector<archive_entry> entries;
        QStringList taken;
        for (const archive_record& record : records) {
            // Two records of one title get "Title" and "Title (2)", and no name differs from
            // another only by case, for the file systems that do not tell them apart.
            const QString base = safe_folder_name(record.title);
            QString name = base;
            // Each try starts again from base, so the numbers do not pile up in the name.
            for (int sequence = 2; taken.contains(name, Qt::CaseInsensitive); ++sequence)
                name = numbered_name(base, sequence);
            taken << name;
            const written_record written = write_record(folder, name, record, options, count, stop);
            outcome.pictures += static_cast<int>(written.album.pictures.size());
            for (const QString& line : written.left_out)
                outcome.left_out << QStringLiteral("%1 — %2").arg(shortened(record.title, 60), line);
            archive_entry entry{name, record.title, record.date, {}, {}};
            if (!written.album.pictures.empty()) {
                // Album paths are relative to the record's folder; the top index lies one level
                // higher and needs the folder's name in front.
                entry.thumbnail = name + u'/' + written.album.pictures.front().thumbnail;
                entry.thumbnail_size = written.album.pictures.front().thumbnail_size;
            }
            entries.push_back(entry);
        }
        // write_record looks at stop only while it goes through pictures, so records without them
        // reach this point unchecked.
        if (stop.load())
            throw export_stopped{};
        folder.write_file(QStringLiteral("index.html"), archive_index_page(exported_archive_name, entries).toUtf8());
        outcome.folder = folder.finish([&](int sequence) { return numbered_name(exported_archive_name, sequence); });
    } catch (const export_stopped&) {
        outcome.cancelled = true;
    }
    return outcome;
}
