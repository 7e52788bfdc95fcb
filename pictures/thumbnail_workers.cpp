#include "pictures/thumbnail_workers.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

int thumbnail_thread_count(int cores)
{
    return std::clamp(cores, 1, most_thumbnail_threads);
}

QThreadPool& thumbnail_workers()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(thumbnail_thread_count(QThread::idealThreadCount()));
        return made;
    }();
    return *pool;
}
