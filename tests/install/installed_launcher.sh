#!/usr/bin/env bash
# Installs Kestrova under a temporary prefix and starts it through the launcher from another
# directory, as the menu entry does: the per-user archive folder must come into being.
#   installed_launcher.sh <build folder>
set -euo pipefail
build=$(realpath "$1")
scratch=$(mktemp -d)
pid=""
finish() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/kestrova libexec/kestrova/kestrova libexec/kestrova/libkestrova_exiv2.so share/applications/org.kestrova.Kestrova.desktop \
            share/icons/hicolor/48x48/apps/kestrova.png share/icons/hicolor/256x256/apps/kestrova.png \
            share/kestrova/image/obraz.ico; do
  [ -e "$scratch/prefix/$file" ] || fail "not installed: $file"
done
grep -q '^Exec=kestrova$' "$scratch/prefix/share/applications/org.kestrova.Kestrova.desktop" || fail "menu entry"

mkdir -p "$scratch/home"
(cd / && umask 022 && HOME="$scratch/home" XDG_DATA_HOME= QT_QPA_PLATFORM=offscreen exec "$scratch/prefix/bin/kestrova") &
pid=$!
archive="$scratch/home/.local/share/kestrova"
deadline=$((SECONDS + 20))
until [ -f "$archive/data/kestrova.db" ] && [ -d "$archive/images" ]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
  [ $SECONDS -lt $deadline ] || fail "no archive in $archive"
  sleep 0.05
done
for picture in obraz.ico tapeta_przyciety.jpg 4_text_select.JPG moon.1.2.jpg moon_przyciety.1.2.jpg; do
  [ -f "$archive/image/$picture" ] || fail "the launcher did not copy $picture"
done
# A new archive is its user's alone, whatever the umask.
for folder in "$archive" "$archive/data" "$archive/images"; do
  [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder was made with mode $(stat -c %a "$folder"), not 700"
done
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""

# An archive folder that is there already keeps the mode its owner gave it.
shared="$scratch/shared"
mkdir -p "$shared/kestrova"
chmod 750 "$shared/kestrova"
(cd / && HOME="$scratch/home" XDG_DATA_HOME="$shared" QT_QPA_PLATFORM=offscreen exec "$scratch/prefix/bin/kestrova") &
pid=$!
deadline=$((SECONDS + 20))
until [ -f "$shared/kestrova/data/kestrova.db" ]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
  [ $SECONDS -lt $deadline ] || fail "no archive in $shared/kestrova"
  sleep 0.05
done
[ "$(stat -c %a "$shared/kestrova")" = 750 ] || fail "the launcher changed an existing folder's mode to $(stat -c %a "$shared/kestrova")"
echo "1 passed, 0 failed"
