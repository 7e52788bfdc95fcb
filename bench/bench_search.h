#pragma once

// A key release in the editor's search over 10 000 and 100 000 records, beside the bare read
// of every record, and after another connection wrote a row.
void bench_search();
