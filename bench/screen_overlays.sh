#!/usr/bin/env bash
# Measures the viewer's overlays on a 1920x1080 screen with openbox, from outside, with
# kestrova_screen_overlays: the slideshow through eight 24-megapixel photos at an interval of
# 1 s, how late each picture shows; the grid of a record of 200 such photos, from g until the
# first row is drawn with none of them in the thumbnail cache (photos without a thumbnail of
# their own, as earlier imports stored them, and the same photos as an import stores them now,
# with one in their Exif), and until every cell in view is drawn with all of them there; the
# information panel of a picture already shown, from i until it is on screen. Each run of the program begins with a cache of its own, and each block of
# measurements (the slideshow and the panel, each round of the grid) waits for a quiet CPU first.
#   screen_overlays.sh <build folder> <kestrova binary>
# Uses the display in KESTROVA_BENCH_DISPLAY (1920x1080 with a window manager) when it is set,
# else starts its own virtual screen and openbox.
set -euo pipefail
build=$(realpath "$1")
binary=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
source "$here/../tests/testing/x_session.sh"
source "$here/screen_session.sh"
tool="$build/bench/kestrova_screen_overlays"
rounds=${KESTROVA_OVERLAY_ROUNDS:-5}

pictures="$build/bench-data/screen"
{ read -r eight_colours; read -r _; read -r _; } < <("$build/bench/kestrova_bench" screen-archive "$pictures" 2>/dev/null)
grid_archive="$build/bench-data/overlays-grid"
imported_archive="$build/bench-data/overlays-grid-imported"
eight_archive="$build/bench-data/overlays-eight"
grid_colours=$("$build/bench/kestrova_bench" screen-overlays-archive "$pictures" "$grid_archive" grid 2>/dev/null | tail -1)
"$build/bench/kestrova_bench" screen-overlays-archive "$pictures" "$eight_archive" eight >/dev/null 2>&1
"$build/bench/kestrova_bench" screen-overlays-archive "$pictures" "$imported_archive" grid-imported >/dev/null 2>&1
colour_of() { echo "$grid_colours" | cut -d, -f$(($1 + 1)); }

begin_session
open_screens 1
source "$here/screen_places.sh"
# Each archive holds one record, so its row lies where the other's does.
find_places "$binary" "$eight_archive"

# Starts the program in a copy of an archive, with the thumbnail cache in $work/cache, and
# shows the record of its first row in the viewer; the chooser is moved over the viewer's right
# column, so that nothing covers the picture area. Sets pid and viewer; the program's error output goes to $work/errors.
start_in() {
  local source=$1 archive="$work/archive" main chooser
  rm -rf "$archive"
  mkdir -p "$archive"
  cp -a "$source/image" "$source/data" "$archive/"
  ln -s "$pictures/images" "$archive/images"
  (cd "$archive" && XDG_CACHE_HOME="$work/cache" KESTROVA_TRACE_SLIDESHOW=1 exec "$binary") >/dev/null 2>"$work/errors" &
  pid=$!
  pids+=("$pid")
  main=$(wait_window Kestrova 740x566)
  viewer=$(open_by_click "$main" $open_at Kestrova 1920x1080)
  chooser=$(open_by_click "$viewer" $select_at Kestrova 270x284)
  click "$chooser" $row_at
  sleep 0.3
  xdotool windowmove "$chooser" 1620 700 >/dev/null 2>&1 || true
  xdotool windowactivate --sync "$viewer" >/dev/null 2>&1 || true
}
stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
# Waits until a colour shows on screen and prints its box.
wait_colour() {
  local box deadline=$((SECONDS + 30))
  until box=$(colour_box "$1" "${2:-10%}") && [ -n "$box" ]; do
    [ $SECONDS -lt $deadline ] || fail "colour $1 never showed"
    sleep 0.5
  done
  echo "$box"
}
# The slideshow and the panel, in the record of eight photos.
wait_for_quiet_cpu
start_in "$eight_archive"
box=$(wait_colour "${eight_colours%%,*}")
read -r mx my mw mh <<<"$box"
"$tool" slideshow "$mx" "$my" "$eight_colours" "$work/errors" 4 > "$work/slideshow"
# The panel lies in the top left corner of the picture area; the photo fills the area's height,
# and its mark is a fifth of its width and height.
"$tool" panel $((mx - 5 * mw / 2 + 60)) $((my - 5 * mh / 2 + 40)) 20 > "$work/panel"
stop

# The grid: where its cells lie, from the marks of pictures 2 (the first row's second cell) and
# 11 (the second row's first) once all in view are made. The first cell holds the picture on
# show, its thumbnail tinted as the selected one: its colour is read as it shows then.
rm -rf "$work/cache"
start_in "$grid_archive"
wait_colour "$(colour_of 0)" >/dev/null
xdotool key g
read -r x1 y1 _ < <(wait_colour "$(colour_of 1)" 5%)
read -r x10 y10 _ < <(wait_colour "$(colour_of 10)" 5%)
sleep 5
place="$x10 $y1 $((x1 - x10)) $((y10 - y1))"
{ read -r cells; read -r first_colour; } < <("$tool" visible $place "$grid_colours")
watched_colours="$first_colour,${grid_colours#*,}"
cells="0,$cells"
first_row=$(echo "$cells" | tr , '\n' | awk '$1 < 10' | paste -sd,)
stop
[ "$(echo "$first_row" | tr , '\n' | wc -l)" -gt 1 ] || fail "no cell of the grid's first row shows its thumbnail"

: > "$work/grid-cold"
: > "$work/grid-cached"
: > "$work/grid-imported"
for _ in $(seq "$rounds"); do
  for cache in cold cached imported; do
    [ $cache = cached ] || rm -rf "$work/cache"
    wait_for_quiet_cpu
    if [ $cache = imported ]; then start_in "$imported_archive"; else start_in "$grid_archive"; fi
    wait_colour "$(colour_of 0)" >/dev/null
    sleep 1.5
    if [ $cache = cached ]; then list=$cells; else list=$first_row; fi
    "$tool" grid $place "$watched_colours" "$list" >> "$work/grid-$cache"
    sleep 3
    stop
  done
done

figure() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg); $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(nproc) cores"
echo "| Measured on screen (ms) | median | p90 | max | n |"
echo "|---|---|---|---|---|"
printf '| Slideshow at 1 s: a picture on screen after it was due | %s | %s | %s | %s |\n' \
  "$(figure slideshow_late_median_ms "$work/slideshow")" "$(figure slideshow_late_p90_ms "$work/slideshow")" \
  "$(figure slideshow_late_max_ms "$work/slideshow")" "$(figure slideshow_late_count "$work/slideshow")"
printf '| Slideshow at 1 s: time between two pictures on screen, less 1 s | %s | %s | %s | %s |\n' \
  "$(figure slideshow_gap_over_interval_median_ms "$work/slideshow")" "$(figure slideshow_gap_over_interval_p90_ms "$work/slideshow")" \
  "$(figure slideshow_gap_over_interval_max_ms "$work/slideshow")" "$(figure slideshow_gap_over_interval_count "$work/slideshow")"
read -r cold_median cold_p90 < <(stats < "$work/grid-cold")
read -r cached_median cached_p90 < <(stats < "$work/grid-cached")
read -r imported_median imported_p90 < <(stats < "$work/grid-imported")
printf '| Grid of 200 without thumbnails of their own, none cached: g to the first row drawn (%s cells) | %s | %s | %s | %s |\n' \
  "$(echo "$first_row" | tr , '\n' | wc -l)" "$cold_median" "$cold_p90" "$(sort -n "$work/grid-cold" | tail -1)" "$(wc -l < "$work/grid-cold")"
printf '| Grid of 200 as imported now (a thumbnail in each Exif), none cached: g to the first row drawn (%s cells) | %s | %s | %s | %s |\n' \
  "$(echo "$first_row" | tr , '\n' | wc -l)" "$imported_median" "$imported_p90" "$(sort -n "$work/grid-imported" | tail -1)" "$(wc -l < "$work/grid-imported")"
printf '| Grid of 200, all cached: g to every cell in view drawn (%s cells) | %s | %s | %s | %s |\n' \
  "$(echo "$cells" | tr , '\n' | wc -l)" "$cached_median" "$cached_p90" "$(sort -n "$work/grid-cached" | tail -1)" "$(wc -l < "$work/grid-cached")"
printf '| Information panel of a picture already shown: i to the panel on screen | %s | %s | %s | %s |\n' \
  "$(figure panel_median_ms "$work/panel")" "$(figure panel_p90_ms "$work/panel")" \
  "$(figure panel_max_ms "$work/panel")" "$(figure panel_count "$work/panel")"
block_conditions
echo "Load average after $(cut -d' ' -f1-3 /proc/loadavg)"
