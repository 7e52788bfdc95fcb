#!/usr/bin/env bash
# Steps the viewer through eight 24-megapixel photos on a virtual 1920x1080 screen with openbox,
# as a person would, and measures from outside with kestrova_screen_step what lands on screen.
# Each Kestrova binary given runs on a screen of its own, all at once, and is measured on the
# same pictures in blocks of a few steps (a round of paced steps, the jumps with End and Home,
# the bursts, the zoom, a round of rows, two far records) taken in turn: the binaries alternate
# which goes first, and each block waits for a quiet CPU first. A figure is the median (or p90,
# or largest) of its values over all blocks. Where each one's buttons lie is read from its own
# windows first, through the accessibility bus, so a build whose buttons are elsewhere is
# measured alike.
#   screen_step.sh <build folder> <kestrova binary> [<another kestrova binary> ...]
# Uses the displays in KESTROVA_BENCH_DISPLAY (one for each binary, separated by blanks, each
# 1920x1080 with a window manager) when it is set, else starts its own.
set -euo pipefail
build=$(realpath "$1"); shift
binaries=()
for binary in "$@"; do binaries+=("$(realpath "$binary")"); done
here=$(dirname "$(realpath "$0")")
source "$here/../tests/testing/x_session.sh"
source "$here/screen_session.sh"
tool="$build/bench/kestrova_screen_step"

pictures="$build/bench-data/screen"
# The eight colours of the first record; the next row's colour; the far records.
{ read -r colours; read -r next_colour; read -r far_records; } < <("$build/bench/kestrova_bench" screen-archive "$pictures" 2>/dev/null)
first_colour=${colours%%,*}
begin_session
open_screens ${#binaries[@]}
on() { export DISPLAY=${displays[$1]}; }
source "$here/screen_places.sh"

# Where the first picture's mark shows: the middle of its box in a screenshot.
mark_centre() { colour_box "$first_colour" | awk '{print $1, $2}'; }

# Starts binary i on its screen in a copy of the archive, with Open, Select and the record
# chosen in the chooser; then the viewer takes the keys, the chooser staying beside the
# picture. Sets program, viewer, chooser, point, and the places of the chooser's controls
# on screen (entry_on_screen, row_on_screen), for i.
program=() viewer=() chooser=() point=() entry_on_screen=() row_on_screen=() row_in_chooser=()
places=()
open_session() {
  local i=$1 archive="$work/archive$1" main at deadline origin open_at select_at row_at entry_at
  IFS=, read -r open_at select_at row_at entry_at <<<"${places[i]}"
  on "$i"
  rm -rf "$archive"
  mkdir -p "$archive"
  cp -a "$pictures/image" "$pictures/data" "$archive/"
  ln -s "$pictures/images" "$archive/images"
  (cd "$archive" && exec "${binaries[i]}") >/dev/null 2>&1 &
  program[i]=$!
  pids+=("${program[i]}")
  main=$(wait_window Kestrova 740x566)
  viewer[i]=$(open_by_click "$main" $open_at Kestrova 1920x1080)
  chooser[i]=$(open_by_click "${viewer[i]}" $select_at Kestrova 270x284)
  row_in_chooser[i]=$row_at
  click "${chooser[i]}" $row_at
  xdotool windowactivate --sync "${viewer[i]}" >/dev/null 2>&1 || true
  deadline=$((SECONDS + 30))
  until at=$(mark_centre) && [ -n "$at" ] && [ "${at% *}" -gt 0 ]; do
    [ $SECONDS -lt $deadline ] || fail "the first picture never showed"
    sleep 0.5
  done
  point[i]=$at
  origin=$(xwininfo -id "${chooser[i]}" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
  entry_on_screen[i]="$((${entry_at% *} + ${origin% *})) $((${entry_at#* } + ${origin#* }))"
  row_on_screen[i]="$((${row_at% *} + ${origin% *})) $((${row_at#* } + ${origin#* }))"
}

# One block: after a quiet CPU, the command given for each binary in turn, its figures kept.
blocks=0
block() {
  local i
  blocks=$((blocks + 1))
  wait_for_quiet_cpu
  for i in $(in_turn $blocks); do
    [ "$i" -lt ${#binaries[@]} ] || continue
    on "$i"
    "$@" "$i" >> "$work/values$i"
  done
}
steps() { "$tool" "${viewer[$3]}" ${point[$3]} "$colours" 300 "$2" "$1"; }
rows() { "$tool" rows ${point[$1]} "$first_colour" "$next_colour" 1; }
far() { "$tool" far ${point[$2]} ${entry_on_screen[$2]} ${row_on_screen[$2]} "$1"; }
memory() { awk '/^VmRSS:/ {printf "memory_mb %.1f\n", $2 / 1024}' "/proc/${program[$1]}/status"; }
choose_first_row() { click "${chooser[$1]}" ${row_in_chooser[$1]}; }

# Every build's places first, on the first screen, while no other window of the program covers it.
on 0
for i in "${!binaries[@]}"; do
  find_places "${binaries[i]}" "$pictures"
  places[i]="$open_at,$select_at,$row_at,$entry_at"
done
for i in "${!binaries[@]}"; do
  open_session "$i"
  : > "$work/values$i"
done
block steps ping 1
for _ in 1 2 3; do block steps paced 1; done
block steps cold 1
block steps burst 1
# The run ends zoomed, so that the memory read after it is the memory while zoomed.
block steps zoom 1
for i in "${!binaries[@]}"; do memory "$i" >> "$work/values$i"; done
# The chooser's list takes the keys, its first row chosen again: Down and Up reach the rows
# beside it. Then records found by a search, far from every row chosen before, two a block.
for i in "${!binaries[@]}"; do on "$i"; choose_first_row "$i"; done
for _ in 1 2 3 4 5; do block rows; done
IFS=, read -r -a far_list <<<"$far_records"
for ((f = 0; f < ${#far_list[@]}; f += 2)); do
  block far "$(IFS=,; echo "${far_list[*]:f:2}")"
done
for i in "${!binaries[@]}"; do kill "${program[i]}"; wait "${program[i]}" 2>/dev/null || true; done

figure() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
# A figure over every block of binary i, as kestrova_screen_step takes it from its values: the
# median (0.5), the p90 (0.9) or the largest (max).
merged() {
  awk -v k="$1_values" '$1 == k {for (j = 2; j <= NF; ++j) print $j}' "$work/values$3" | sort -n |
    awk -v s="$2" '{v[NR] = $1} END {if (NR == 0) print "-1.0"; else if (s == "max") printf "%.1f\n", v[NR];
      else printf "%.1f\n", v[int(s * (NR - 1) + 0.5) + 1]}'
}
# A binary by its last three path parts, which tell two builds apart.
label() { echo "$1" | awk -F/ '{print $(NF-2) "/" $(NF-1) "/" $NF}'; }
printf '%-32s %8s %8s %9s %7s %9s %9s %11s %9s\n' binary "step" "p90" "End/Home" "ratio" "5 keys" "ping" "ping busy" "memory"
printf '%-32s %8s %8s %9s %7s %9s %9s %11s %9s\n' "" median "" median "" median idle median/max MB
for n in "${!binaries[@]}"; do
  f="$work/values$n"
  printf '%-32s %8s %8s %9s %7.2f %9s %9s %11s %9s\n' "$(label "${binaries[n]}")" \
    "$(merged paced_step 0.5 $n)" "$(merged paced_step 0.9 $n)" "$(merged cold_showing 0.5 $n)" \
    "$(awk -v a="$(merged paced_step 0.5 $n)" -v b="$(merged cold_showing 0.5 $n)" 'BEGIN {print a / b}')" \
    "$(merged five_keys 0.5 $n)" "$(merged ping_idle 0.5 $n)" \
    "$(merged ping_during_decode 0.5 $n)/$(merged ping_during_decode max $n)" "$(figure memory_mb "$f")"
done
block_conditions

# Zooming picture 1 to 100 % and back, beside libjpeg-turbo alone decoding the part of it that
# the viewer decodes, in the same run.
"$build/bench/kestrova_bench" region "$pictures/images/photo1.jpg" > "$work/region"
turbo=$(figure turbo_region_ms "$work/region")
echo
echo "Zoom: 1 at the fit, to the first changed frame and to the sharp part; the part as libjpeg-turbo alone"
echo "decodes it ($(awk '$1 == "region" {print $4 "x" $5 " at " $2 "," $3}' "$work/region"), 1/1) and as Kestrova's region"
echo "decode off screen; a drag at 100 %, frame times; memory while zoomed"
printf '%-32s %9s %11s %9s %9s %7s %11s %7s %9s\n' binary "1: frame" "1: sharp" "turbo" "off-scr." "sharp/" "drag frame" "frames" "memory"
printf '%-32s %9s %11s %9s %9s %7s %11s %7s %9s\n' "" median "median/p90" median median turbo "median/p90" "a sec." MB
for n in "${!binaries[@]}"; do
  f="$work/values$n"
  sharp=$(merged zoom_sharp 0.5 $n)
  frame=$(merged drag_frame 0.5 $n)
  printf '%-32s %9s %11s %9s %9s %7s %11s %7s %9s\n' "$(label "${binaries[n]}")" \
    "$(merged zoom_first_frame 0.5 $n)" "$sharp/$(merged zoom_sharp 0.9 $n)" "$turbo" "$(figure kestrova_region_ms "$work/region")" \
    "$(awk -v a="$sharp" -v b="$turbo" 'BEGIN {if (a < 0) print "-"; else printf "%.2f", a / b}')" \
    "$frame/$(merged drag_frame 0.9 $n)" \
    "$(awk -v a="$frame" 'BEGIN {if (a <= 0) print "-"; else printf "%.0f", 1000 / a}')" "$(figure memory_mb "$f")"
done
block_conditions
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) as the region decode was timed"

# The first picture of the next row in the chooser, and of records found by a search, beside
# libjpeg-turbo's own decode of the same pictures at the same scale and the same smooth scale
# into the box, and Kestrova's fit off screen, in the same run.
"$build/bench/kestrova_bench" turbo-fit "$pictures"/images/far[1-6].jpg > "$work/fit"
turbo=$(figure turbo_fit_ms "$work/fit")
echo
echo "Choosing records in the chooser: Down and Up to the row beside the chosen one (first picture"
echo "decoded ahead where the build does that), and a record found by a search, never decoded ahead;"
echo "libjpeg-turbo alone decoding the same pictures at the same M/8 and fitting them smoothly, and"
echo "Kestrova's fit off screen"
printf '%-32s %9s %9s %9s %9s %9s %9s %7s\n' binary "next row" "" "searched" "" "turbo" "off-scr." "search/"
printf '%-32s %9s %9s %9s %9s %9s %9s %7s\n' "" median p90 median max median median turbo
for n in "${!binaries[@]}"; do
  far=$(merged far_record 0.5 $n)
  printf '%-32s %9s %9s %9s %9s %9s %9s %7s\n' "$(label "${binaries[n]}")" \
    "$(merged next_row 0.5 $n)" "$(merged next_row 0.9 $n)" "$far" "$(merged far_record max $n)" \
    "$turbo" "$(figure kestrova_fit_ms "$work/fit")" \
    "$(awk -v a="$far" -v b="$turbo" 'BEGIN {if (a < 0) print "-"; else printf "%.2f", a / b}')"
done
block_conditions
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) as the fits off screen were timed"
