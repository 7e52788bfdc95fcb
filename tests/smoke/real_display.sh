#!/usr/bin/env bash
# Starts Kestrova on a virtual 1920 x 1080 screen with a real window manager, opens every
# window by clicking it as a person would, checks titles, sizes and the main window's state from
# outside, and saves a screenshot of each window.
#   real_display.sh <kestrova binary> <checkout> <folder for screenshots>
set -euo pipefail
kestrova=$(realpath "$1") checkout=$(realpath "$2") shots=$3
mkdir -p "$shots"
work=$(mktemp -d)
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits until the command succeeds, at most the given number of seconds.
wait_until() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

geometry() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
corner() { xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x "," y}'; }
state() { xprop -id "$1" WM_STATE | awk '/window state:/ {print $3}'; }

# The id of a viewable window with this title and size, once there is one.
find_window() {
  local title=$1 size=$2 id
  for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
    if [ "$(geometry "$id")" = "$size" ]; then echo "$id"; return 0; fi
  done
  return 1
}
wait_window() {
  local deadline=$((SECONDS + 20))
  until find_window "$1" "$2"; do
    [ $SECONDS -lt $deadline ] || fail "no window \"$1\" of $2"
    sleep 0.05
  done
}
# Clicks at a point of a window, once the window is viewable and has the focus.
click() {
  wait_until 10 sh -c "xwininfo -id $1 | grep -q IsViewable" || fail "window $1 is not on screen"
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  xdotool mousemove --window "$1" "$2" "$3" click 1
}
# A window that was just restored can miss the first click while it settles: click until the
# window that the button opens is there.
open_by_click() {
  local window=$1 x=$2 y=$3 title=$4 size=$5 attempt
  for attempt in 1 2 3 4 5; do
    click "$window" "$x" "$y"
    local deadline=$((SECONDS + 3))
    while [ $SECONDS -lt $deadline ]; do
      find_window "$title" "$size" && return 0
      sleep 0.05
    done
  done
  fail "no window \"$title\" of $size after clicking"
}
shot() { import -window "$1" "$shots/$2.png"; echo "screenshot $shots/$2.png"; }

# A virtual screen and a window manager.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_until 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_until 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || fail "no window manager"

# Kestrova in a fresh working directory that holds only the program's own pictures.
cp -r "$checkout/image" "$work/image"
(cd "$work" && exec "$kestrova") 2>"$work/errors" &
kestrova_pid=$!
pids+=($kestrova_pid)
main=$(wait_window Kestrova 740x566)
[ "$(corner "$main")" != "" ] || fail "main window has no place"
wait_until 10 test -f "$work/data/kestrova.db" || fail "no database"
[ -d "$work/images" ] || fail "no images folder"
echo "main window 740x566 at $(corner "$main")"
shot "$main" main

# A record to look at, stored as another program would, with two of the program's pictures.
cp "$checkout/image/tapeta_przyciety.jpg" "$work/images/night_sea.jpg"
cp "$checkout/image/moon_przyciety.1.2.jpg" "$work/images/moon_rise.jpg"
sqlite3 "$work/data/kestrova.db" "INSERT INTO archive VALUES (NULL, '17.12.2026', 'Night by the lake', \
'A clear, still night: the moon rose over the water and lit a path to the shore.', \
'./images/night_sea.jpg, ./images/moon_rise.jpg')"

# The editor: the main window goes to the taskbar and comes back with the editor's Close.
editor=$(open_by_click "$main" 92 529 Kestrova 742x610)
wait_until 10 test "$(state "$main")" = Iconic || fail "main window not minimised by the editor"
click "$editor" 600 384
sleep 0.3
shot "$editor" editor
click "$editor" 669 282
wait_until 10 test "$(state "$main")" = Normal || fail "main window not restored by the editor's Close"
wait_until 10 sh -c "! xwininfo -id $editor >/dev/null 2>&1" || fail "editor still open"

# The viewer and its chooser.
viewer=$(open_by_click "$main" 277 529 Kestrova 1920x1080)
wait_until 10 test "$(state "$main")" = Iconic || fail "main window not minimised by the viewer"
chooser=$(open_by_click "$viewer" 1424 915 Kestrova 270x284)
echo "chooser 270x284 at $(corner "$chooser")"
click "$chooser" 60 118
sleep 0.3
shot "$chooser" chooser
xdotool windowactivate --sync "$chooser" key Escape
wait_until 10 sh -c "! xwininfo -id $chooser >/dev/null 2>&1" || fail "chooser still open"
click "$viewer" 1605 915
sleep 0.3
shot "$viewer" viewer
xdotool windowactivate --sync "$viewer" key Escape
wait_until 10 test "$(state "$main")" = Normal || fail "main window not restored by the viewer's Close"

# Info.
info=$(open_by_click "$main" 462 529 Info 610x500)
wait_until 10 test "$(state "$main")" = Iconic || fail "main window not minimised by Info"
shot "$info" info

# Close on the main window ends the program and takes Info with it.
xdotool windowmap "$main"
for attempt in 1 2 3 4 5; do
  click "$main" 647 529
  wait_until 3 sh -c "! kill -0 $kestrova_pid 2>/dev/null" && break
done
kill -0 "$kestrova_pid" 2>/dev/null && fail "Close did not end the program"
wait "$kestrova_pid" || fail "the program exited with an error"
if [ -s "$work/errors" ]; then cat "$work/errors" >&2; fi
echo "1 passed, 0 failed"
