#pragma once

// A seam for the kill test, and nothing more: it ends a copy of the program at a named step of
// a write (between a write and its commit, between a commit and the file it moves), so that a
// test can show that a copy killed exactly there loses nothing it showed as done.
//
// It does nothing unless the environment variable KESTROVA_CRASH_POINT names the step, as
// "name" (its first pass) or "name#n" (its n-th pass). Then it writes one line naming the step
// to standard error and kills the process on the spot, as a kill from outside would: no
// destructor, no rollback, no flush runs.
namespace store {

inline constexpr const char* crash_point_variable = "KESTROVA_CRASH_POINT";

void crash_point(const char* name);

}  // namespace store
