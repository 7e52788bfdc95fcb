#!/usr/bin/env bash
# Start-up as a person sees it, on a virtual 1920x1080 screen with openbox: from the start of
# the program until its main window shows the wallpaper, measured from outside with
# kestrova_screen_startup, in an archive of 10 000 records. Given a second binary (the build to
# compare with), the two are started in turn, run by run, each going first in every other run,
# and each pair waits for a quiet CPU first.
#   screen_startup.sh <build folder> <kestrova binary> [<binary to compare with>]
# KESTROVA_STARTUP_RUNS runs of each (15 by default). Uses the display in
# KESTROVA_BENCH_DISPLAY (1920x1080 with a window manager) when it is set, else starts its own.
set -euo pipefail
build=$(realpath "$1"); shift
binaries=()
for binary in "$@"; do binaries+=("$(realpath "$binary")"); done
here=$(dirname "$(realpath "$0")")
source "$here/../tests/testing/x_session.sh"
source "$here/screen_session.sh"
tool="$build/bench/kestrova_screen_startup"
runs=${KESTROVA_STARTUP_RUNS:-15}

archive="$build/bench-data/startup"
"$build/bench/kestrova_bench" startup-archive "$archive" >/dev/null 2>&1
begin_session
# A desktop's session bus and accessibility bus, which the program looks for as it starts.
open_screens 1

marks=()
for i in "${!binaries[@]}"; do
  marks[i]=$("$tool" marks "$archive" "${binaries[i]}") || fail "no main window of ${binaries[i]}"
  : > "$work/times$i"
done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for run in $(seq "$runs"); do
  wait_for_quiet_cpu
  order=0
  [ ${#binaries[@]} -lt 2 ] || order=$(in_turn "$run")
  for i in $order; do
    # shellcheck disable=SC2086
    "$tool" once "$archive" "${binaries[i]}" ${marks[i]} >> "$work/times$i" || true
  done
done

label() { echo "$1" | awk -F/ '{print $(NF-2) "/" $(NF-1) "/" $NF}'; }
printf '%-40s %8s %8s %8s %5s %7s\n' binary median p90 max runs ratio
for i in "${!binaries[@]}"; do
  grep -v '^-' "$work/times$i" > "$work/ok$i" || true
  read -r median p90 < <(stats < "$work/ok$i")
  eval "median$i=$median"
  ratio=-
  [ "$i" -eq 0 ] || ratio=$(awk -v a="$median" -v b="$median0" 'BEGIN {printf "%.2f", a / b}')
  printf '%-40s %8s %8s %8s %5s %7s\n' "$(label "${binaries[i]}")" "$median" "$p90" \
    "$(sort -n "$work/ok$i" | tail -1)" "$(wc -l < "$work/ok$i")" "$ratio"
done
echo "Ratio: each median over the first binary's, measured in turn with it."
block_conditions
echo "Load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after"
