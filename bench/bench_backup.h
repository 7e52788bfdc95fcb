#pragma once

// The copy of a 100 000-record database made at close: how long it takes, how long the GUI
// thread's 1 ms timer waits at most while it runs, and how long a close waits for it; and the
// close's wait for the copy of a database thirty times as large, which it gives up after 1 s.
void bench_backup();
