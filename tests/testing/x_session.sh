# Shared by the tests that drive the real program on a virtual screen (sourced, not run).

fail() { echo "FAIL: $*" >&2; exit 1; }

# A scratch folder in $work and a list of processes in pids; on exit the processes are stopped,
# the D-Bus session too if one was started, and the folder is removed.
begin_session() {
  work=$(mktemp -d)
  pids=()
  trap end_session EXIT
}
end_session() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "${DBUS_SESSION_BUS_PID:-}" ] || kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  rm -rf "$work"
}

# Waits until the command succeeds, at most the given number of seconds.
wait_until() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

# Starts Xvfb on a free display with a screen of this size (WIDTHxHEIGHT), keeping its display
# number in the folder given; exports DISPLAY and adds the server to the caller's pids array.
start_x_session() {
  local screen=$1 folder=$2
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$folder/display" 2>/dev/null &
  pids+=($!)
  wait_until 20 test -s "$folder/display" || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$folder/display")"
}
# Starts openbox on that display and waits until it manages the screen. Needs begin_session.
# In one full test run openbox had not taken the screen after 20 s, for a reason it did not
# say anywhere kept: it is then started once more, and what it said is shown.
start_window_manager() {
  local attempt
  for attempt in 1 2; do
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    wait_until 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' && return 0
    echo "openbox has not managed the screen (try $attempt): $(tail -3 "$work/openbox.log")" >&2
    kill "${pids[-1]}" 2>/dev/null || true
  done
  fail "no window manager"
}

# Finding windows and clicking them.
geometry() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
# The id of a viewable window with this title and size, once there is one.
find_window() {
  local title=$1 size=$2 id
  for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
    if [ "$(geometry "$id")" = "$size" ]; then echo "$id"; return 0; fi
  done
  return 1
}
wait_window() {
  wait_until 20 find_window "$1" "$2" || fail "no window \"$1\" of $2"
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
    wait_until 3 find_window "$title" "$size" && return 0
  done
  fail "no window \"$title\" of $size after clicking"
}
