#!/usr/bin/env bash
# Builds the Debian package and checks it as Debian's own tools do: lintian reports no error
# and no warning, the AppStream metadata and the menu entry validate, and the manual page
# renders without a warning.
#   debian_package.sh <build folder>
set -euo pipefail
build=$(realpath "$1")
for tool in lintian appstreamcli desktop-file-validate groff dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >cpack.log 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/kestrova_*.deb)

# lintian says so when it runs as root; only its tags count.
tags=$(lintian --fail-on none "$deb" 2>/dev/null | grep -E '^[EW]: ' || true)
[ -z "$tags" ] || fail "lintian: $tags"

dpkg-deb -f "$deb" Recommends | grep -qw sqlite3 || fail "the package does not recommend sqlite3, which the backup uses"
dpkg-deb -x "$deb" "$scratch/root"
share="$scratch/root/usr/share"
metainfo=$(ls "$share"/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 || { cat "$scratch/appstream.log"; fail "appstreamcli"; }
# A software centre loads every address in the metadata: none may point at a host that
# cannot exist.
unloadable=$(grep -oE 'https?://[^<"[:space:]]+' "$metainfo" |
  grep -E '^https?://([^/]*\.)?(invalid|example|test|localhost)(/|:|$)' || true)
[ -z "$unloadable" ] || fail "addresses in the AppStream metadata that cannot load: $unloadable"
id=$(basename "$metainfo" .metainfo.xml)
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the launchable is not $id.desktop"
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate"

warnings=$(zcat "$share/man/man1/kestrova.1.gz" | groff -ww -z -man 2>&1)
[ -z "$warnings" ] || fail "the manual page: $warnings"
zcat "$share/doc/kestrova/changelog.gz" | head -1 | grep -q '^kestrova (1.0.0)' || fail "changelog"
echo "1 passed, 0 failed"
