#pragma once

class QThreadPool;

// The threads that make thumbnails: one a core, so that a grid of pictures not yet in the
// cache fills as fast as the machine decodes, but never more than a few, since each holds a
// decoded picture of up to a few megabytes while it works.
inline constexpr int most_thumbnail_threads = 4;

// How many threads for a machine of this many cores: at least one, at most the bound above.
int thumbnail_thread_count(int cores);

// The threads themselves, shared by every grid. Work runs in the order it was asked for, so
// that the thumbnails a view asks for first, those it shows, come first. The pool is never
// destroyed, so that the end of the program need not wait for a thumbnail.
QThreadPool& thumbnail_workers();
