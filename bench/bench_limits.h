#pragma once

// Records whose title or description is megabytes long, chosen in the editor and in the
// viewer's chooser.
void bench_limits();
