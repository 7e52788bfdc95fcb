#!/usr/bin/env bash
# Steps the viewer through eight 24-megapixel photos on a virtual 1920x1080 screen with openbox,
# as a person would, and measures from outside with kestrova_screen_step what lands on screen.
# Each Kestrova binary given is measured in turn on the same pictures, round after round. Where
# each one's buttons lie is read from its own windows first, through the accessibility bus, so
# a build whose buttons are elsewhere is measured alike.
#   screen_step.sh <build folder> <kestrova binary> [<another kestrova binary> ...]
# Uses the display in KESTROVA_BENCH_DISPLAY when it is set, else starts its own.
set -euo pipefail
build=$(realpath "$1"); shift
binaries=()
for binary in "$@"; do binaries+=("$(realpath "$binary")"); done
source "$(dirname "$(realpath "$0")")/../tests/testing/x_session.sh"

pictures="$build/bench-data/screen"
# The eight colours of the first record; the next row's colour; the far records.
{ read -r colours; read -r next_colour; read -r far_records; } < <("$build/bench/kestrova_bench" screen-archive "$pictures" 2>/dev/null)
first_colour=${colours%%,*}
begin_session
# A display of one's own, 1920x1080 with a window manager, when KESTROVA_BENCH_DISPLAY names it.
if [ -n "${KESTROVA_BENCH_DISPLAY:-}" ]; then
  export DISPLAY=$KESTROVA_BENCH_DISPLAY
else
  start_x_session 1920x1080 "$work"
fi
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
[ -n "${KESTROVA_BENCH_DISPLAY:-}" ] || start_window_manager
source "$(dirname "$(realpath "$0")")/screen_places.sh"

# Where the first picture's mark shows: the middle of its box in a screenshot.
mark_centre() { colour_box "$first_colour" | awk '{print $1, $2}'; }

measure() {
  local binary=$1 archive="$work/archive" main viewer chooser point
  find_places "$binary" "$pictures"
  rm -rf "$archive"
  mkdir -p "$archive"
  cp -a "$pictures/image" "$pictures/data" "$archive/"
  ln -s "$pictures/images" "$archive/images"
  (cd "$archive" && exec "$binary") >/dev/null 2>&1 &
  local pid=$!
  main=$(wait_window Kestrova 740x566)
  # Open, Select, the record in the chooser; then the viewer takes the keys, the chooser
  # staying beside the picture.
  viewer=$(open_by_click "$main" $open_at Kestrova 1920x1080)
  chooser=$(open_by_click "$viewer" $select_at Kestrova 270x284)
  click "$chooser" $row_at
  xdotool windowactivate --sync "$viewer" >/dev/null 2>&1 || true
  local deadline=$((SECONDS + 30))
  until point=$(mark_centre) && [ -n "$point" ] && [ "${point% *}" -gt 0 ]; do
    [ $SECONDS -lt $deadline ] || fail "the first picture never showed"
    sleep 0.5
  done
  "$build/bench/kestrova_screen_step" "$viewer" $point "$colours" 300 3 > "$work/figures"
  awk '/^VmRSS:/ {printf "memory_mb %.1f\n", $2 / 1024}' "/proc/$pid/status" >> "$work/figures"
  # The chooser's list takes the keys, its first row chosen again: Down and Up reach the rows
  # beside it. Then records found by a search, far from every row chosen before.
  local origin
  origin=$(xwininfo -id "$chooser" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
  click "$chooser" $row_at
  "$build/bench/kestrova_screen_step" rows $point "$first_colour" "$next_colour" 5 >> "$work/figures"
  "$build/bench/kestrova_screen_step" far $point \
    $((${entry_at% *} + ${origin% *})) $((${entry_at#* } + ${origin#* })) \
    $((${row_at% *} + ${origin% *})) $((${row_at#* } + ${origin#* })) "$far_records" >> "$work/figures"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  cat "$work/figures"
}

figure() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
# A binary by its last three path parts, which tell two builds apart.
label() { echo "$1" | awk -F/ '{print $(NF-2) "/" $(NF-1) "/" $NF}'; }
printf '%-32s %8s %8s %9s %7s %9s %9s %11s %9s\n' binary "step" "p90" "End/Home" "ratio" "5 keys" "ping" "ping busy" "memory"
printf '%-32s %8s %8s %9s %7s %9s %9s %11s %9s\n' "" "median" "" "median" "" "median" "idle" "median/max" "MB"
n=0
for binary in "${binaries[@]}"; do
  n=$((n + 1))
  measure "$binary" > "$work/result$n"
  f="$work/result$n"
  printf '%-32s %8s %8s %9s %7.2f %9s %9s %11s %9s\n' "$(label "$binary")" \
    "$(figure paced_step_median_ms "$f")" "$(figure paced_step_p90_ms "$f")" "$(figure cold_showing_median_ms "$f")" \
    "$(awk -v a="$(figure paced_step_median_ms "$f")" -v b="$(figure cold_showing_median_ms "$f")" 'BEGIN {print a / b}')" \
    "$(figure five_keys_median_ms "$f")" "$(figure ping_idle_median_ms "$f")" \
    "$(figure ping_during_decode_median_ms "$f")/$(figure ping_during_decode_max_ms "$f")" "$(figure memory_mb "$f")"
done

# Zooming picture 1 to 100 % and back, beside libjpeg-turbo alone decoding the part of it that
# the viewer decodes, in the same run.
"$build/bench/kestrova_bench" region "$pictures/images/photo1.jpg" > "$work/region"
turbo=$(figure turbo_region_ms "$work/region")
echo
echo "Zoom: 1 at the fit, to the first changed frame and to the sharp part; the part as libjpeg-turbo alone"
echo "decodes it ($(awk '$1 == "region" {print $4 "x" $5 " at " $2 "," $3}' "$work/region"), 1/1) and as Kestrova's region"
echo "decode off screen; a drag at 100 %, frame times; memory while zoomed"
printf '%-32s %9s %9s %9s %9s %7s %11s %7s %9s\n' binary "1: frame" "1: sharp" "turbo" "off-scr." "sharp/" "drag frame" "frames" "memory"
printf '%-32s %9s %9s %9s %9s %7s %11s %7s %9s\n' "" median median median median turbo "median/p90" "a sec." MB
n=0
for binary in "${binaries[@]}"; do
  n=$((n + 1))
  f="$work/result$n"
  sharp=$(figure zoom_sharp_median_ms "$f")
  frame=$(figure drag_frame_median_ms "$f")
  printf '%-32s %9s %9s %9s %9s %7s %11s %7s %9s\n' "$(label "$binary")" \
    "$(figure zoom_first_frame_median_ms "$f")" "$sharp" "$turbo" "$(figure kestrova_region_ms "$work/region")" \
    "$(awk -v a="$sharp" -v b="$turbo" 'BEGIN {if (a < 0) print "-"; else printf "%.2f", a / b}')" \
    "$frame/$(figure drag_frame_p90_ms "$f")" \
    "$(awk -v a="$frame" 'BEGIN {if (a <= 0) print "-"; else printf "%.0f", 1000 / a}')" "$(figure memory_mb "$f")"
done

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
n=0
for binary in "${binaries[@]}"; do
  n=$((n + 1))
  f="$work/result$n"
  far=$(figure far_record_median_ms "$f")
  printf '%-32s %9s %9s %9s %9s %9s %9s %7s\n' "$(label "$binary")" \
    "$(figure next_row_median_ms "$f")" "$(figure next_row_p90_ms "$f")" "$far" "$(figure far_record_max_ms "$f")" \
    "$turbo" "$(figure kestrova_fit_ms "$work/fit")" \
    "$(awk -v a="$far" -v b="$turbo" 'BEGIN {if (a < 0) print "-"; else printf "%.2f", a / b}')"
done
