#!/usr/bin/env bash
# Starts Kestrova on a virtual screen with a real window manager, shows a picture of one-pixel
# black and white squares in the viewer, and checks in screenshots that 1 shows it pixel for
# pixel (100 %), still after a drag, and that 0 shows it fitted again (grey at that size).
# With a scale of 2 the program runs at a device pixel ratio of 2 (QT_SCALE_FACTOR), as on a
# HiDPI screen: 100 % is then one pixel of the file to one pixel of the screen all the same,
# and a drag leaves it so.
#   zoom_display.sh <kestrova binary> <checkout> [<width>x<height>] [<scale>]
set -euo pipefail
kestrova=$(realpath "$1") checkout=$(realpath "$2") screen=${3:-1920x1080} scale=${4:-1}
# A size or place in the program's own pixels, as the screen shows it.
px() { echo $(($1 * scale)); }

source "$(dirname "$(realpath "$0")")/../testing/x_session.sh"
begin_session
start_x_session "$screen" "$work"
start_window_manager

cp -r "$checkout/image" "$work/image"
mkdir -p "$work/images"
convert -size 2x2 xc:white -fill black -draw 'point 0,0' -draw 'point 1,1' "$work/tile.png"
# Fitted at less than half its size at either scale.
convert -size "$(px 3000)x$(px 2000)" tile:"$work/tile.png" -type Grayscale "$work/images/squares.png"
(cd "$work" && QT_SCALE_FACTOR=$scale exec "$kestrova") 2>"$work/errors" &
pids+=($!)
main=$(wait_window Kestrova "$(px 740)x$(px 566)")
wait_until 10 test -f "$work/data/kestrova.db" || fail "no database"
sqlite3 "$work/data/kestrova.db" \
  "INSERT INTO archive VALUES (NULL, '17.12.2026', 'Squares', 'One pixel each.', './images/squares.png')"

viewer=$(open_by_click "$main" "$(px 277)" "$(px 529)" Kestrova "$screen")
# The layout in units of the screen: the picture box one padding in from the left, under the
# heading; Select under the description box, one padding and a half-button into the strip.
screen_width=${screen%x*}
unit_px() { awk -v w="$screen_width" -v k="$1" 'BEGIN {printf "%d", w * k / 128}'; }
pad=$(awk -v w="$screen_width" 'BEGIN {printf "%d", w / 128 + 0.5}')
box_width=$(unit_px 88) box_height=$(unit_px 59)
column() { convert "$work/start.png" -crop "1x$(identify -format %h "$work/start.png")+$1+0" +repage txt:-; }
right=$((2 * pad + box_width))
# The viewer is drawn once its description box is on screen.
description_drawn() {
  import -window "$viewer" "$work/start.png" &&
    description_bottom=$(column $((right + 10)) | awk -F'[,:]' 'NR > 1 && index($0, "#565B5E") {y = $2} END {print y}') &&
    [ -n "$description_bottom" ]
}
wait_until 10 description_drawn || fail "the viewer has no description box"
box_top=$(column $((pad + 5)) | awk -F'[,:]' 'NR > 1 && !found && !index($0, "#222222") {print $2; found = 1}')
strip_width=$((3 * ($(unit_px 4) + 2 * pad) + 2 * $(unit_px 2)))
select_x=$((right + ($(unit_px 36) - strip_width) / 2 + pad + $(unit_px 4) / 2))
chooser=$(open_by_click "$viewer" "$select_x" $((description_bottom + pad + $(px 12))) Kestrova "$(px 270)x$(px 284)")
click "$chooser" "$(px 60)" "$(px 117)"
xdotool windowactivate --sync "$chooser" key Escape
wait_until 10 sh -c "! xwininfo -id $chooser >/dev/null 2>&1" || fail "chooser still open"
centre_x=$((pad + box_width / 2)) centre_y=$((box_top + box_height / 2))
box_crop="${box_width}x${box_height}+${pad}+${box_top}"

# Fitted at less than half its size, the picture is an even grey.
fitted() {
  import -window "$viewer" "$work/shot.png"
  convert "$work/shot.png" -crop "$box_crop" +repage "$work/box.png"
  local middle
  middle=$(convert "$work/box.png" -format "%[fx:int(255 * p{$((box_width / 2)),$((box_height / 2))}.intensity)]" info:)
  [ "$middle" -ge 100 ] && [ "$middle" -le 155 ] || return 1
  [ -z "${1:-}" ] || [ "$(compare -metric AE "$work/box.png" "$1" null: 2>&1)" = 0 ]
}
wait_until 20 fitted || fail "the picture was never shown fitted"
cp "$work/box.png" "$work/fit.png"
echo "fitted in the box $box_crop"

# Whether the 200 x 200 pixels around the box's middle alternate black and white one by one.
pixel_for_pixel() {
  import -window "$viewer" "$work/shot.png"
  convert "$work/shot.png" -crop "200x200+$((centre_x - 100))+$((centre_y - 100))" +repage txt:- |
    awk -F'[,: ]+' 'NR > 1 {
        colour = index($0, "#000000") ? 0 : index($0, "#FFFFFF") ? 1 : -1
        if (colour < 0) bad++
        else if (NR == 2) phase = (colour + $1 + $2) % 2
        else if ((colour + $1 + $2) % 2 != phase) bad++
      } END { if (bad > 0) exit 1; print phase }' > "$work/phase"
}

# Keys through XTest, as a keyboard sends them, to the viewer, which has the focus.
key() { xdotool key "$1"; }
key 1
wait_until 10 pixel_for_pixel || fail "at 100 % the picture is not drawn pixel for pixel"
echo "100 %: pixel for pixel"
phase=$(cat "$work/phase")

# A drag by button 1 moves the picture, here by an odd number of pixels in all, so the squares
# under the middle change colour; it stays pixel for pixel.
xdotool mousemove --window "$viewer" "$centre_x" "$centre_y" mousedown 1
for step in 1 2 3 4 5; do xdotool mousemove_relative --sync -- -37 -24; done
xdotool mouseup 1
# The window system hands the program whole pixels of its own: at a scale of 2 a drag moves
# the picture by an even number of screen pixels, which leaves the squares' phase as it was.
moved() { pixel_for_pixel && { [ "$scale" != 1 ] || [ "$(cat "$work/phase")" != "$phase" ]; }; }
wait_until 10 moved || fail "after a drag the picture has not moved pixel for pixel"
echo "dragged: pixel for pixel"

key 0
wait_until 10 fitted "$work/fit.png" || fail "0 does not show the picture fitted as it was"
echo "0: fitted again"
if [ -s "$work/errors" ]; then cat "$work/errors" >&2; fi
echo "1 passed, 0 failed"
