#!/usr/bin/env bash
# Starts Kestrova on a virtual screen with a real window manager, opens every window by
# clicking it as a person would, and checks from outside what lands on screen: window frames
# and states with xwininfo and xprop, drawn pictures and borders in screenshots (a record of
# solid-colour pictures shows where pictures land). Saves a screenshot of each window.
#   real_display.sh <kestrova binary> <checkout> <folder for screenshots> [<width>x<height>]
set -euo pipefail
kestrova=$(realpath "$1") checkout=$(realpath "$2") shots=$3 screen=${4:-1920x1080}
screen_width=${screen%x*}
mkdir -p "$shots"

source "$(dirname "$(realpath "$0")")/../testing/x_session.sh"
begin_session

# The corner of the window's frame: its client corner less the frame's left and top edges.
frame_corner() {
  local client extents
  client=$(xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  set -- $client $extents
  echo "$(($1 - $3)),$(($2 - $5))"
}
expect() { [ "$2" = "$3" ] || fail "$1: $2, expected $3"; echo "$1: $2"; }
near() { local d=$(($2 - $3)); [ ${d#-} -le "$4" ] || fail "$1: $2, expected $3 (within $4)"; echo "$1: $2"; }

# Where a colour lands in a screenshot: "width height x y" of the smallest box around it.
box_of() {
  convert "$1" -alpha off -fuzz 12% -fill black +opaque "$2" -fill white -opaque "$2" -trim \
    -format '%w %h %X %Y' info: | tr -d '+'
}
# The first x from x0 on, in row y, whose pixel has this colour (#RRGGBB).
first_x() {
  convert "$1" -crop "$(identify -format %w "$1")x1+0+$2" +repage txt:- |
    awk -v c="$3" -v from="$4" -F'[,:]' 'NR > 1 && !found && $1 >= from && index($0, c) {print $1; found = 1}'
}
# The last y in column x whose pixel has this colour.
last_y() {
  convert "$1" -crop "1x$(identify -format %h "$1")+$2+0" +repage txt:- |
    awk -v c="$3" -F'[,:]' 'NR > 1 && index($0, c) {y = $2} END {print y}'
}
# The first y in column x whose pixel does not have this colour.
first_y_not() {
  convert "$1" -crop "1x$(identify -format %h "$1")+$2+0" +repage txt:- |
    awk -v c="$3" -F'[,:]' 'NR > 1 && !found && !index($0, c) {print $2; found = 1}'
}
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info:; }
# The box of whatever is not the background in a part of a screenshot: "width height x y".
drawn_in() {
  convert "$1" -crop "$2" +repage -alpha off -fuzz 8% -trim -format '%w %h %X %Y' info: | tr -d '+'
}
corner() { xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x "," y}'; }
# Which of two windows (name id name id) the window manager stacks higher.
upper_of() {
  local id above=""
  for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do
    [ $((id)) -eq "$2" ] && above=$1
    [ $((id)) -eq "$4" ] && above=$3
  done
  echo "$above"
}
state() { xprop -id "$1" WM_STATE | awk '/window state:/ {print $3}'; }

shot() { import -window "$1" "$shots/$2.png"; echo "screenshot $shots/$2.png"; }
# WCAG 2.1 contrast ratio of two colours given as RRGGBB.
contrast() {
  awk -v a="$1" -v b="$2" 'function lin(h,   c) { c = ("0x" h) + 0; c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
    function lum(x) { return 0.2126 * lin(substr(x, 1, 2)) + 0.7152 * lin(substr(x, 3, 2)) + 0.0722 * lin(substr(x, 5, 2)) }
    BEGIN { la = lum(a); lb = lum(b); if (la < lb) { t = la; la = lb; lb = t }; printf "%.2f", (la + 0.05) / (lb + 0.05) }'
}
# The pixels that differ between two screenshots of the same part of a window: "count new old"
# for the commonest pair of colours, the new colour drawn over the old one.
changed_colours() {
  paste -d' ' <(convert "$1" txt:- | awk 'NR > 1 {print $3}') <(convert "$2" txt:- | awk 'NR > 1 {print $3}') |
    awk '$1 != $2 {n[$2 " " $1]++} END {for (k in n) print n[k], k}' | sort -rn | head -1 | tr -d '#'
}
# The width a window's frame needs for its whole title: the title in the window manager's
# title font (openbox's default, bold sans at 8 points) and the icon and three buttons, each
# as wide as the title bar is high.
title_room() {
  local text_width
  text_width=$(convert -density 96 -font "$(fc-match -f '%{file}' 'sans:bold')" -pointsize 8 label:"$1" -format %w info:)
  echo $((text_width + 4 * $2))
}
frame_width() {
  local width extents
  width=$(xwininfo -id "$1" | awk '/Width:/ {print $2}')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  set -- $extents
  echo $((width + $1 + $2))
}
# Whether the pixel at x y is this colour (RRGGBB), give or take what JPEG makes of it.
pixel_is() {
  awk -v p="$(pixel "$1" "$2" "$3")" -v c="$4" 'function ch(x, i) { return ("0x" substr(x, i, 2)) + 0 }
    BEGIN { for (i = 1; i <= 5; i += 2) { d = ch(p, i) - ch(c, i); if (d < -24 || d > 24) exit 1 } }'
}
# Whether the editor's list row whose top is at y is drawn selected, in the accent colour.
highlighted() {
  convert "$1" -crop 220x10+495+"$2" +repage -fuzz 10% -fill white -opaque '#1f6aa5' -fill black +opaque white \
    -format '%[fx:mean]' info: | awk '{print ($1 > 0.3) ? "yes" : "no"}'
}

# Waiting for what a step draws: screenshots of the window into file until the check passes on
# the newest (the check is a command given the file as its last argument), at most 10 s. The
# checks that follow then measure that screenshot.
shot_when() {
  local window=$1 file=$2; shift 2
  wait_until 10 shot_passes "$window" "$file" "$@"
}
shot_passes() { import -window "$1" "$2" 2>/dev/null && "${@:3}" "$2"; }
# Checks for shot_when.
row_chosen() { [ "$(highlighted "$2" "$1")" = yes ]; }
shows_colour() {
  [ "$(convert "$2" -alpha off -fuzz 12% -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:maxima]' info:)" = 1 ]
}
shows_no_colour() { ! shows_colour "$@"; }
pixel_shows() { pixel_is "$4" "$1" "$2" "$3"; }
differs_from() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" != 0 ]; }
focus_ring_shown() { set -- $(changed_colours "$1" "$2"); [ "${1:-0}" -ge 100 ]; }
active_window() { [ $(($(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}'))) -eq $(($1)) ]; }
title_bar_height() { xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g' | awk '{print $3}'; }

# A virtual screen and a window manager.
start_x_session "$screen" "$work"
start_window_manager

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

# The focus ring, put on by a Tab only: its colour against what it is drawn over.
import -window "$main" -crop 740x90+0+480 +repage "$work/main-mouse.png"
xdotool windowactivate --sync "$main" key Tab
ring_drawn() {
  import -window "$main" -crop 740x90+0+480 +repage "$work/main-keys.png" && focus_ring_shown "$work/main-mouse.png" "$work/main-keys.png"
}
wait_until 10 ring_drawn || true
set -- $(changed_colours "$work/main-mouse.png" "$work/main-keys.png")
[ "${1:-0}" -ge 100 ] || fail "no focus ring after a Tab (${1:-0} pixels changed)"
ratio=$(contrast "$2" "$3")
awk -v r="$ratio" 'BEGIN {exit !(r >= 3)}' || fail "focus ring #$2 on #$3: contrast $ratio, less than 3"
echo "focus ring #$2 on #$3: contrast $ratio ($1 pixels)"

# Two records stored as another program would: one to look at, with two of the program's
# pictures, and one of solid colours to measure with, the newest, so the chooser's first row.
cp "$checkout/image/tapeta_przyciety.jpg" "$work/images/night_sea.jpg"
cp "$checkout/image/moon_przyciety.1.2.jpg" "$work/images/moon_rise.jpg"
convert -size 4000x3000 xc:'#ff0000' "$work/images/red.jpg"
convert -size 3000x1000 xc:'#0000ff' "$work/images/blue.png"
sqlite3 "$work/data/kestrova.db" "INSERT INTO archive VALUES (NULL, '17.12.2026', 'Night by the lake', \
'A clear, still night: the moon rose over the water and lit a path to the shore.', \
'./images/night_sea.jpg, ./images/moon_rise.jpg')"
sqlite3 "$work/data/kestrova.db" "INSERT INTO archive VALUES (NULL, '17.12.2026', 'Solid colours', 'Red, then blue.', \
'./images/red.jpg, ./images/blue.png')"

# The editor: the main window goes to the taskbar and comes back with the editor's Close.
editor=$(open_by_click "$main" 92 529 Kestrova 742x610)
wait_until 10 test "$(state "$main")" = Iconic || fail "main window not minimised by the editor"
# A message box is wide enough for its whole title under the window manager: Move to left
# with no record chosen.
click "$editor" 549 82
box_title="Replacing the order of pictures."
box=""
wait_until 10 sh -c "xdotool search --onlyvisible --name '^${box_title}\$' >/dev/null 2>&1" || fail "no box \"$box_title\""
box=$(xdotool search --onlyvisible --name "^${box_title}\$" | head -1)
wait_until 10 sh -c "xprop -id $box _NET_FRAME_EXTENTS | grep -q =" || fail "the box has no frame"
room=$(title_room "$box_title" "$(title_bar_height "$box")")
[ "$(frame_width "$box")" -ge "$room" ] || fail "box frame $(frame_width "$box") wide, its title needs $room"
echo "box \"$box_title\": frame $(frame_width "$box") wide, title needs $room"
xdotool windowactivate --sync "$box" key Return
wait_until 10 sh -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" || fail "the box stays open"

# Tab into the list (from the search, past the description box) and Down: the current row,
# the first, is chosen, not the one after it.
click "$editor" 609 350
xdotool windowactivate --sync "$editor" key Tab Tab Down
shot_when "$editor" "$work/editor-down.png" row_chosen 378 || true
[ "$(highlighted "$work/editor-down.png" 378)" = yes ] || fail "Down in the list did not choose the first row"
[ "$(highlighted "$work/editor-down.png" 392)" = no ] || fail "Down in the list chose the second row"
echo "Down in the list chose the first row"

# Its first row (oldest first) is the night record; the second, the solid colours.
click "$editor" 600 384
shot_when "$editor" "$work/editor-night.png" row_chosen 378 || fail "the night record is not chosen"
shot "$editor" editor
click "$editor" 600 398
shot_when "$editor" "$work/editor.png" shows_colour '#ff0000' || true
# The picture area is the picture's box, 468 x 317, centred in its 490-pixel cell: the red
# 4000 x 3000 picture fitted to 422 x 317 in its middle, and no line of the area's colour
# beside it.
expect "editor picture" "$(box_of "$work/editor.png" '#ff0000')" "422 317 34 10"
[ "$(pixel "$work/editor.png" 479 160)" != 333333 ] || fail "the editor's picture area is wider than its picture box"
# Next to the last picture is disabled and hands the focus to Back, so Space steps back.
click "$editor" 310 349
shot_when "$editor" "$work/editor-blue.png" pixel_shows 245 168 0000FF || true
pixel_is "$work/editor-blue.png" 245 168 0000FF || fail "Next did not show the second picture"
xdotool key space
shot_when "$editor" "$work/editor-back.png" pixel_shows 245 168 FF0000 || true
pixel_is "$work/editor-back.png" 245 168 FF0000 || fail "Space after Next reached the last picture did not step back"
echo "the focus went from the disabled Next to Back"
click "$editor" 669 282
wait_until 10 test "$(state "$main")" = Normal || fail "main window not restored by the editor's Close"
wait_until 10 sh -c "! xwininfo -id $editor >/dev/null 2>&1" || fail "editor still open"

# The viewer and its chooser, laid out in units of the screen: unit = width / 128, paddings
# of one unit rounded, sizes of k units truncated.
unit_px() { awk -v w="$screen_width" -v k="$1" 'BEGIN {printf "%d", w * k / 128}'; }
pad=$(awk -v w="$screen_width" 'BEGIN {printf "%d", w / 128 + 0.5}')
box_width=$(unit_px 88) right_width=$(unit_px 36) u2=$(unit_px 2) u4=$(unit_px 4)
viewer=$(open_by_click "$main" 277 529 Kestrova "$screen")
wait_until 10 test "$(state "$main")" = Iconic || fail "main window not minimised by the viewer"
expect "viewer frame corner" "$(frame_corner "$viewer")" "0,0"
# The right column starts after the picture area and its padding; the heading is centred
# over both; the button strip sits under the description box, centred across the column.
right=$((2 * pad + box_width))
middle_row=$((${screen#*x} / 3))
# Drawn once the description box (and the start picture before it) is on screen.
viewer_drawn() {
  [ -n "$(first_x "$1" "$middle_row" '#565B5E' $((right - 40)))" ] && [ -n "$(last_y "$1" $((right + 10)) '#565B5E')" ]
}
shot_when "$viewer" "$work/viewer-start.png" viewer_drawn || true
expect "viewer right column" "$(first_x "$work/viewer-start.png" "$middle_row" '#565B5E' $((right - 40)))" "$right"
description_bottom=$(last_y "$work/viewer-start.png" $((right + 10)) '#565B5E')
picture_top=$(first_y_not "$work/viewer-start.png" $((pad + 5)) '#222222')
heading=$(drawn_in "$work/viewer-start.png" "$((right + right_width))x$((picture_top - 2))+0+0")
set -- $heading
near "viewer heading centre" $(($3 + $1 / 2)) $(((right + right_width) / 2)) 3
strip=$(drawn_in "$work/viewer-start.png" "${right_width}x$((2 * pad + 30))+${right}+$((description_bottom + 2))")
set -- $strip
near "viewer button strip centre" $(($3 + $1 / 2)) $((right_width / 2)) 6
strip_width=$((3 * (u4 + 2 * pad) + 2 * u2))
strip_left=$((right + (right_width - strip_width) / 2))
button_y=$((description_bottom + pad + 12))
select_x=$((strip_left + pad + u4 / 2))
next_x=$((strip_left + u4 + 2 * pad + u2 + u4 + 2 * pad + u2 / 2))

chooser=$(open_by_click "$viewer" "$select_x" "$button_y" Kestrova 270x284)
expect "chooser frame corner" "$(frame_corner "$chooser")" \
  "$((screen_width / 2 - 135)),$((${screen#*x} / 2 - 142))"
expect "chooser transient for" "$(xprop -id "$chooser" WM_TRANSIENT_FOR | awk '{print $NF}')" "$(printf '0x%x' "$viewer")"
click "$chooser" 60 117
shot_when "$viewer" "$work/viewer-red.png" shows_colour '#ff0000' || fail "the chooser's first row did not show the red picture"
# A click on the viewer leaves the chooser above it.
xdotool mousemove --window "$viewer" 5 5 click 1
wait_until 10 active_window "$viewer" || fail "a click on the viewer did not activate it"
expect "above after a click on the viewer" "$(upper_of viewer "$viewer" chooser "$chooser")" chooser
# 4000 x 3000 fitted into the 88 x 59 unit box and centred in it.
red=$(box_of "$work/viewer-red.png" '#ff0000')
set -- $red
fitted_w=$(awk -v w="$screen_width" 'BEGIN {u = w / 128; bw = 88 * u; bh = 59 * u; h = bh; x = 4 / 3 * bh; if (x > bw) {x = bw; h = bw * 3 / 4}; printf "%d %d", x, h}')
expect "viewer red picture size" "$1 $2" "$fitted_w"
expect "viewer red picture left" "$3" $((pad + (box_width - $1) / 2))
click "$viewer" "$next_x" "$button_y"
shot_when "$viewer" "$work/viewer-blue.png" shows_colour '#0000ff' || true
blue=$(box_of "$work/viewer-blue.png" '#0000ff')
set -- $blue
fitted_w=$(awk -v w="$screen_width" 'BEGIN {u = w / 128; bw = 88 * u; bh = 59 * u; h = bh; x = 3 * bh; if (x > bw) {x = bw; h = bw / 3}; printf "%d %d", x, h}')
expect "viewer blue picture size" "$1 $2" "$fitted_w"
expect "viewer blue picture left" "$3" "$pad"

# The night record for the screenshots: the chooser's second row.
click "$chooser" 60 131
shot_when "$viewer" "$work/viewer-night.png" shows_no_colour '#0000ff' || fail "the chooser's second row did not replace the blue picture"
shot "$chooser" chooser
xdotool windowactivate --sync "$chooser" key Escape
wait_until 10 sh -c "! xwininfo -id $chooser >/dev/null 2>&1" || fail "chooser still open"
click "$viewer" "$next_x" "$button_y"
shot_when "$viewer" "$work/viewer-moon.png" differs_from "$work/viewer-night.png" || fail "Next did not step to the second picture"
shot "$viewer" viewer
# A chooser open when its viewer closes stays in sight above the main window that comes back.
chooser=$(open_by_click "$viewer" "$select_x" "$button_y" Kestrova 270x284)
xdotool windowactivate --sync "$viewer" key Escape
wait_until 10 test "$(state "$main")" = Normal || fail "main window not restored by the viewer's Close"
wait_until 10 sh -c "! xwininfo -id $viewer >/dev/null 2>&1" || fail "viewer still open"
xwininfo -id "$chooser" | grep -q IsViewable || fail "the chooser went with its viewer"
expect "above after the viewer closed" "$(upper_of main "$main" chooser "$chooser")" chooser
xdotool windowactivate --sync "$chooser" key Escape
wait_until 10 sh -c "! xwininfo -id $chooser >/dev/null 2>&1" || fail "chooser still open"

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
