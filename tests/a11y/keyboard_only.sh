#!/usr/bin/env bash
# Kestrova as a person who uses a screen reader and no mouse meets it: the real program on a
# virtual screen with a window manager, a D-Bus session and the accessibility bus, Qt's bridge
# on. Every control on screen in every window must have a role and a name; then one pass with
# the keyboard alone imports a picture through the file dialog, stores a record, shows it in
# the viewer from the chooser, and closes everything.
#   keyboard_only.sh <kestrova binary> <checkout>
set -euo pipefail
kestrova=$(realpath "$1") checkout=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
for tool in Xvfb openbox dbus-launch xdotool sqlite3 convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps installs it)"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] && /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
  { echo "SKIP: the accessibility bus or pyatspi is missing (scripts/install-deps installs them)"; exit 77; }

source "$here/../testing/x_session.sh"
begin_session
reader() { /usr/bin/python3 "$here/reader.py" "$@"; }
focused() { reader focused 2>/dev/null || true; }
# Whether the focus has left the control described (as focused gives it), or a window is on
# screen or gone.
focus_moved_from() { [ "$(focused)" != "$1" ]; }
showing() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
gone() { ! showing "$1"; }
# Presses a key and waits until the focus has moved on (at most 10 s, for a key that opens or
# closes a window); the check after it says where the focus should be.
press() {
  local before
  before=$(focused)
  xdotool key "$@"
  wait_until 10 focus_moved_from "$before" || true
}
# Presses Tab until the control with this name has the focus, as a person listening would,
# each Tab once the one before has moved the focus.
tab_to() {
  local attempt before
  for attempt in $(seq 1 30); do
    before=$(focused)
    [ "$(cut -d'|' -f2 <<<"$before")" = "$1" ] && return 0
    xdotool key Tab
    wait_until 5 focus_moved_from "$before" || true
  done
  fail "Tab never reached \"$1\" (the focus is on $(focused))"
}
names_in() {
  reader names >"$work/names" || { cat "$work/names" >&2; fail "nameless controls with $1 open"; }
  echo "$1: $(tail -1 "$work/names")"
}

start_x_session 1920x1080 "$work"
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
start_window_manager

cp -r "$checkout/image" "$work/image"
mkdir -p "$work/src"
convert -size 800x600 xc:'#00c000' "$work/src/green.png"
(cd "$work" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$kestrova") 2>"$work/errors" &
kestrova_pid=$!
pids+=($kestrova_pid)
wait_until 20 sh -c "/usr/bin/python3 '$here/reader.py' focused 2>/dev/null | grep -q 'push button'" ||
  fail "the main window has no focused button"
names_in "the main window"

# The editor: import through the file dialog by typing the path, a title, a description, insert.
tab_to Admin
xdotool key space
wait_until 10 sh -c "/usr/bin/python3 '$here/reader.py' focused | grep -q '|Title$'" || fail "the editor did not take the focus"
names_in "the editor"
tab_to "Add image"
press space
wait_until 10 showing "Select a file" || fail "no file dialog"
xdotool type --delay 20 "$work/src/green.png"
xdotool key Return
wait_until 10 test -f "$work/images/green.png" || fail "the file dialog imported nothing"
wait_until 10 gone "Select a file" || fail "the file dialog stays open"
tab_to Title
xdotool type --delay 20 "Green field"
tab_to Description
xdotool type --delay 20 "Seen with the keyboard alone."
tab_to "Insert record"
xdotool key space
wait_until 10 showing "Insert status" || fail "no box after Insert record"
xdotool key Return
wait_until 10 sh -c "sqlite3 '$work/data/kestrova.db' 'SELECT count(*) FROM archive' | grep -qx 1" || fail "no record stored"
tab_to Close
press space

# The main window is back; the viewer, its chooser, a choice, a step.
wait_until 10 sh -c "/usr/bin/python3 '$here/reader.py' focused | grep -q 'push button'" || xdotool key alt+Tab
tab_to Open
press space
tab_to Select
xdotool key space
wait_until 10 sh -c "/usr/bin/python3 '$here/reader.py' focused | grep -q '|Search by title$'" || fail "the chooser did not take the focus"
names_in "the viewer and the chooser"
xdotool key Down Return
wait_until 10 sh -c "/usr/bin/python3 '$here/reader.py' description Picture | grep -q 'green.png, picture 1 of 1'" ||
  fail "the viewer did not show the chosen record's picture ($(reader description Picture))"
echo "the viewer shows: $(reader description Picture)"
press Escape
press Right Escape

# Info, then Close ends the program.
wait_until 10 sh -c "/usr/bin/python3 '$here/reader.py' focused | grep -q 'push button'" || xdotool key alt+Tab
tab_to Info
xdotool key space
wait_until 10 showing Info || fail "no Info window"
names_in "Info"
xdotool key alt+F4
wait_until 10 gone Info || fail "Info stays open after Alt+F4"
wait_until 10 sh -c "/usr/bin/python3 '$here/reader.py' focused | grep -q 'push button'" || xdotool key alt+Tab
tab_to Close
xdotool key space
wait_until 10 sh -c "! kill -0 $kestrova_pid 2>/dev/null" || fail "Close did not end the program"

stored=$(sqlite3 "$work/data/kestrova.db" "SELECT title, content, picture FROM archive")
[ "$stored" = "Green field|Seen with the keyboard alone.|./images/green.png" ] || fail "stored: $stored"
echo "stored: $stored"
echo "1 passed, 0 failed"
