#pragma once

// What keeping the history of changes costs: a write with its undo entry beside the same
// write alone, and an undo of a delete until the editor's list shows the record again, over a
// small archive and one of 100 000 records.
void bench_history();
