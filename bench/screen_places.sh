# Shared by the on-screen measurements (sourced, not run): where a build shows its controls,
# read through the accessibility bus, and where a colour shows on the screen. Needs
# tests/testing/x_session.sh, a D-Bus session with the accessibility bus, and $work.

screen_places_dir=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
reader() { /usr/bin/python3 "$screen_places_dir/../tests/a11y/reader.py" "$@"; }

# The middle of a control, as a point of the window it is in: "x y".
place_in() {
  local window=$1 role=$2 name=$3 point origin
  wait_until 10 sh -c "/usr/bin/python3 '$screen_places_dir/../tests/a11y/reader.py' place '$role' '$name' >/dev/null 2>&1" ||
    fail "no $role \"$name\" on screen"
  point=$(reader place "$role" "$name")
  origin=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
  echo "$((${point% *} - ${origin% *})) $((${point#* } - ${origin#* }))"
}

# Where this build shows Open, Select, and the chooser's search entry and first row, in an
# archive copied from the folder given: read from its windows with the accessibility bridge
# on, in a run of its own (the measured run has it off). Sets open_at, select_at, row_at and
# entry_at.
find_places() {
  local binary=$1 source=$2 archive="$work/places" main viewer chooser
  rm -rf "$archive"
  mkdir -p "$archive"
  cp -a "$source/image" "$source/data" "$archive/"
  ln -s "$pictures/images" "$archive/images"
  (cd "$archive" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$binary") >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  main=$(wait_window Kestrova 740x566)
  open_at=$(place_in "$main" "push button" Open)
  viewer=$(open_by_click "$main" $open_at Kestrova 1920x1080)
  select_at=$(place_in "$viewer" "push button" Select)
  chooser=$(open_by_click "$viewer" $select_at Kestrova 270x284)
  # Qt places a list item's box at the right height but not across: the row is clicked at its
  # height, in the middle of the list.
  local list_at item_at
  list_at=$(place_in "$chooser" list Records)
  item_at=$(place_in "$chooser" "list item" "*")
  row_at="${list_at% *} ${item_at#* }"
  entry_at=$(place_in "$chooser" text "Search by title")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# The box of the pixels of one colour (RRGGBB) on screen, within the fuzz given (10 % unless
# told): "middle_x middle_y width height"; nothing when no pixel has it.
colour_box() {
  local colour=$1 fuzz=${2:-10%}
  import -window root "$work/shot.png"
  convert "$work/shot.png" -alpha off -fuzz "$fuzz" -fill black +opaque "#$colour" -fill white \
    -opaque "#$colour" -trim -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+' |
    awk '$1 > 1 {print int($3 + $1 / 2), int($4 + $2 / 2), $1, $2}'
}
