#pragma once

class QThreadPool;

// The most thumbnails made at once, whatever the machine: each holds a decoded picture of up to
// a few megabytes while it is made.
inline constexpr int most_thumbnail_threads = 4;

// How many threads make thumbnails on a machine of this many cores while nothing else runs:
// one a core, at least one, at most the bound above (the budget of worker_registry.h, which
// leaves a core free while a display decode or an import runs: thumbnail_threads_now).
int thumbnail_thread_count(int cores);

// The threads themselves, shared by every grid: the registry's pool for thumbnails. Work runs
// in the order it was asked for, so that the thumbnails a view asks for first, those it
// shows, come first.
QThreadPool& thumbnail_workers();
