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
focused() { reader focused; }
# Presses Tab until the control with this name has the focus, as a person listening would.
tab_to() {
  local attempt
  for attempt in $(seq 1 30); do
    [ "$(focused | cut -d'|' -f2)" = "$1" ] && return 0
    xdotool key Tab
    sleep 0.1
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
xdotool key space
sleep 1
xdotool type --delay 20 "$work/src/green.png"
xdotool key Return
wait_until 10 test -f "$work/images/green.png" || fail "the file dialog imported nothing"
sleep 0.5
tab_to Title
xdotool type --delay 20 "Green field"
tab_to Description
xdotool type --delay 20 "Seen with the keyboard alone."
tab_to "Insert record"
xdotool key space
sleep 1
xdotool key Return
wait_until 10 sh -c "sqlite3 '$work/data/kestrova.db' 'SELECT count(*) FROM archive' | grep -qx 1" || fail "no record stored"
tab_to Close
xdotool key space
sleep 1

# The main window is back; the viewer, its chooser, a choice, a step.
wait_until 10 sh -c "/usr/bin/python3 '$here/reader.py' focused | grep -q 'push button'" || xdotool key alt+Tab
tab_to Open
xdotool key space
sleep 1.5
tab_to Select
xdotool key space
wait_until 10 sh -c "/usr/bin/python3 '$here/reader.py' focused | grep -q '|Search by title$'" || fail "the chooser did not take the focus"
names_in "the viewer and the chooser"
xdotool key Down Return
wait_until 10 sh -c "/usr/bin/python3 '$here/reader.py' description Picture | grep -q 'green.png, picture 1 of 1'" ||
  fail "the viewer did not show the chosen record's picture ($(reader description Picture))"
echo "the viewer shows: $(reader description Picture)"
xdotool key Escape
sleep 0.5
xdotool key Right Escape
sleep 1

# Info, then Close ends the program.
wait_until 10 sh -c "/usr/bin/python3 '$here/reader.py' focused | grep -q 'push button'" || xdotool key alt+Tab
tab_to Info
xdotool key space
sleep 1
names_in "Info"
xdotool key alt+F4
sleep 0.5
wait_until 10 sh -c "/usr/bin/python3 '$here/reader.py' focused | grep -q 'push button'" || xdotool key alt+Tab
tab_to Close
xdotool key space
wait_until 10 sh -c "! kill -0 $kestrova_pid 2>/dev/null" || fail "Close did not end the program"

stored=$(sqlite3 "$work/data/kestrova.db" "SELECT title, content, picture FROM archive")
[ "$stored" = "Green field|Seen with the keyboard alone.|./images/green.png" ] || fail "stored: $stored"
echo "stored: $stored"
echo "1 passed, 0 failed"
