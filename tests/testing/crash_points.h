#pragma once

// The kill test's crash points (store/crash_point.h), armed in the tests' programs only: a
// copy started with the environment variable KESTROVA_CRASH_POINT naming a step, as "name"
// (its first pass) or "name#n" (its n-th pass), writes one line naming the step to standard
// error there and kills itself on the spot, as a kill from outside would: no destructor, no
// rollback, no flush runs.
inline constexpr const char* crash_point_variable = "KESTROVA_CRASH_POINT";
