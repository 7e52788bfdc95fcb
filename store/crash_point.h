#pragma once

// A seam for the kill test, and nothing more: a named step of a write (between a write and its
// commit, between a commit and the file it moves) where a test can end a copy of the program,
// to show that a copy killed exactly there loses nothing it showed as done.
//
// In the program it does nothing: what ends a copy at a step is built only into the tests'
// programs (tests/testing/crash_points.h), so no setting of the shipped program ends it.
namespace store {

void crash_point(const char* name);

}  // namespace store
