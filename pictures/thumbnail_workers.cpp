/*
 * Forwards both questions to the worker registry, which owns pool and budget.
 */
#include "pictures/thumbnail_workers.h"

#include "pictures/worker_registry.h"

int thumbnail_thread_count(int cores)
{
    return budget_for(cores).thumbnails_alone;
}

QThreadPool& thumbnail_workers()
{
    return workers(work_kind::thumbnails);
}
