#!/usr/bin/env bash
# Runs the README's backup and restore blocks, word for word, on a copy of an archive and from
# another folder, one that holds an archive of its own: the backup must be of the archive the
# commands name, and the restore must bring back every record and picture it held.
#   archive_backup.sh <kestrova binary> <checkout>
set -euo pipefail
kestrova=$(realpath "$1") checkout=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/../testing/x_session.sh"
begin_session
scratch=$work

# The sh block of the README whose first line is this comment.
block() {
  awk -v mark="# $1" '/^```sh$/ {inside = 1; n = 0; next} /^```$/ {inside = 0; taken = 0; next}
    inside {n++; if (n == 1 && $0 == mark) taken = 1; if (taken) print}' "$checkout/README.md"
}
back_up=$(block "back up") restore=$(block "restore") restore_copy=$(block "restore a copy")
[ -n "$back_up" ] || fail "the README has no block starting with \"# back up\""
[ -n "$restore" ] || fail "the README has no block starting with \"# restore\""
[ -n "$restore_copy" ] || fail "the README has no block starting with \"# restore a copy\""

# An archive where the installed program keeps it, made by the program and given records and
# pictures as another program would store them.
export HOME="$scratch/home"
unset XDG_DATA_HOME
archive="$HOME/.local/share/kestrova"
make_archive() {
  mkdir -p "$1"
  cp -r "$checkout/image" "$1/image"
  (cd "$1" && QT_QPA_PLATFORM=offscreen exec "$kestrova") &
  pids+=($!)
  wait_until 20 test -f "$1/data/kestrova.db" -a -d "$1/images" || fail "no archive in $1"
  kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true
  local title=$2
  convert -size 40x30 xc:'#336699' "$1/images/$title lake.jpg"
  convert -size 30x40 xc:'#993366' "$1/images/${title}_shore.png"
  sqlite3 "$1/data/kestrova.db" "INSERT INTO archive VALUES (NULL, '01.05.2024', '$title by the lake', \
'Still water; a quote '' and a line
break.', './images/$title lake.jpg, ./images/${title}_shore.png')"
  sqlite3 "$1/data/kestrova.db" "INSERT INTO archive VALUES (NULL, '02.05.2024', '$title again', '', './images/$title lake.jpg')"
}
make_archive "$archive" Mine
# The folder the commands are run from holds an archive too, as a checkout does.
elsewhere="$scratch/elsewhere"
make_archive "$elsewhere" Other
dump() { sqlite3 "$1/data/kestrova.db" .dump; }
fingerprint() { (cd "$1" && find data images -type f -print0 | sort -z | xargs -0 md5sum); }
archive_before=$(dump "$archive")
elsewhere_before=$(fingerprint "$elsewhere")

(cd "$elsewhere" && umask 022 && bash -euo pipefail -c "$back_up") || fail "the backup block failed"
backup="$HOME/kestrova-backup"
[ "$(sqlite3 "$backup/kestrova.db" 'PRAGMA integrity_check')" = ok ] || fail "the backup database is not sound"
[ "$(sqlite3 "$backup/kestrova.db" .dump)" = "$archive_before" ] || fail "the backup is not the named archive's database"
diff -r "$archive/images" "$backup/images" >/dev/null || fail "the backup's images differ from the archive's"
# Whatever the umask of the shell they are pasted into, the copies are private.
[ "$(stat -c %a "$backup")" = 700 ] || fail "the backup folder is not private: $(stat -c %a "$backup")"
[ "$(stat -c %a "$backup/kestrova.db")" = 600 ] || fail "the backup database is not private: $(stat -c %a "$backup/kestrova.db")"

# Records and pictures lost after the backup: one record deleted, one changed, one added, a
# picture gone.
sqlite3 "$archive/data/kestrova.db" "DELETE FROM archive WHERE title = 'Mine again'; \
UPDATE archive SET title = 'renamed'; INSERT INTO archive VALUES (NULL, '03.05.2024', 'later', '', '')"
rm "$archive/images/Mine_shore.png"

(cd "$elsewhere" && bash -euo pipefail -c "archive=$(printf %q "$archive") backup=$(printf %q "$backup")
$restore") || fail "the restore block failed"
[ "$(sqlite3 "$archive/data/kestrova.db" 'PRAGMA integrity_check')" = ok ] || fail "the restored database is not sound"
[ "$(dump "$archive")" = "$archive_before" ] || fail "the restore did not bring back the records as they were"
diff -r "$backup/images" "$archive/images" >/dev/null || fail "the restore did not bring back every picture"
[ "$(fingerprint "$elsewhere")" = "$elsewhere_before" ] || fail "the commands touched the archive of the folder they ran in"

# And into an archive folder that is gone altogether.
rm -rf "$archive/data" "$archive/images"
(cd "$elsewhere" && bash -euo pipefail -c "archive=$(printf %q "$archive") backup=$(printf %q "$backup")
$restore") || fail "the restore block failed on an empty folder"
[ "$(dump "$archive")" = "$archive_before" ] || fail "the restore into an empty folder lost records"
diff -r "$backup/images" "$archive/images" >/dev/null || fail "the restore into an empty folder lost pictures"
# A copy of the program's own put back by hand over a damaged database, as the README says.
mkdir -p "$archive/data/backups"
sqlite3 "$archive/data/kestrova.db" ".backup '$archive/data/backups/kestrova-2026-12-17-213005.db'"
printf 'damaged' | dd of="$archive/data/kestrova.db" bs=1 seek=0 conv=notrunc 2>/dev/null
(cd "$elsewhere" && umask 022 && bash -euo pipefail -c "$restore_copy") || fail "the block that restores a copy failed"
[ "$(dump "$archive")" = "$archive_before" ] || fail "the copy put back by hand lost records"
[ "$(stat -c %a "$archive/data/kestrova.db")" = 600 ] || fail "the database put back by hand is not private"
[ -f "$archive/data/kestrova.db.old" ] || fail "the damaged database was not kept"
echo "1 passed, 0 failed"
