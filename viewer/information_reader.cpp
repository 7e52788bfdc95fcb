#include "viewer/information_reader.h"

#include "pictures/picture_service.h"
#include "pictures/worker_registry.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

void information_reader::request(const QString& path)
{
    const file_identity file = identify_file(path);
    const file_key key{file.device, file.inode, file.size, file.modified_ns, path};
    if (const auto found = kept_.find(key); found != kept_.end()) {
        wanted_.clear();
        emit delivered(path, found->second);
        return;
    }
    wanted_ = path;
    // Back to a picture whose read is still on its way: that read delivers it.
    if (reading_.insert(key).second)
        read(path, key);
}

void information_reader::read(const QString& path, const file_key& key)
{
    ++reads_;
    auto* watcher = new QFutureWatcher<picture_information>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path, key] {
        watcher->deleteLater();
        reading_.erase(key);
        const picture_information information = watcher->result();
        // A file that is not there now may come later; only what was read from a file is kept.
        if (std::get<2>(key) >= 0) {
            if (kept_.size() >= kept_limit) {
                kept_.erase(kept_order_.front());
                kept_order_.erase(kept_order_.begin());
            }
            kept_.insert_or_assign(key, information);
            kept_order_.push_back(key);
        }
        if (wanted_ != path)
            return;
        wanted_.clear();
        emit delivered(path, information);
    });
    watcher->setFuture(QtConcurrent::run(&workers(work_kind::background), read_picture_information, path));
}
