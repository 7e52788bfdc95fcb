#!/usr/bin/env bash
# An exported album opened in a real browser (headless Chromium): the title and the description
# are shown, a title holding a script is shown as text and runs nothing, the thumbnails stand in
# the record's order on the screen, and a picture page's Next link reaches the next picture.
# Usage: album_in_browser.sh MAKE_ALBUM_PROGRAM
set -euo pipefail
make_album=$1
command -v chromium >/dev/null || { echo "chromium is not installed (scripts/install-deps)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
album=$("$make_album" "$work/out")
browse() {
  chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile-$RANDOM" "$@" 2>/dev/null
}
fail() { echo "FAIL: $*"; exit 1; }

index=$(browse --dump-dom "file://$album/index.html")
# The title as text, the page's own title untouched by it, no script element anywhere.
grep -q '<h1>&lt;script&gt;document.title=.injected.&lt;/script&gt; Summer &amp; lake</h1>' <<<"$index" \
  || fail "the title is not shown as text: $index"
grep -q "<title>&lt;script&gt;" <<<"$index" || fail "the page's title changed"
! grep -qi '<script' <<<"$index" || fail "a script element is in the page"
grep -q '<p>We went to the lake at dawn.</p>' <<<"$index" || fail "the first paragraph is missing"
grep -q '<p>The water was &lt;b&gt;cold&lt;/b&gt;.</p>' <<<"$index" || fail "the second paragraph is missing"
order=$(grep -o 'src="thumbnails/[0-9]*\.jpg"' <<<"$index" | tr '\n' ' ')
[ "$order" = 'src="thumbnails/01.jpg" src="thumbnails/02.jpg" src="thumbnails/03.jpg" ' ] \
  || fail "thumbnails out of order: $order"

# On the screen: red, green and blue from left to right.
browse --screenshot="$work/index.png" --window-size=1000,900 --hide-scrollbars "file://$album/index.html" >/dev/null
python3 - "$work/index.png" <<'PY' || fail "the thumbnails are not shown in order"
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, chunks = 8, {}
idat = b''
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR':
        width, height, depth, colour = struct.unpack('>IIBB', body[:10])
    elif kind == b'IDAT':
        idat += body
    pos += 12 + length
channels = {2: 3, 6: 4}[colour]
raw = zlib.decompress(idat)
stride = width * channels
rows, prev, i = [], bytearray(stride), 0
for y in range(height):
    f = raw[i]; line = bytearray(raw[i + 1:i + 1 + stride]); i += 1 + stride
    for x in range(stride):
        a = line[x - channels] if x >= channels else 0
        b = prev[x]; c = prev[x - channels] if x >= channels else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
def kind(r, g, b):
    if r > 180 and g < 80 and b < 80: return 'red'
    if g > 150 and r < 80 and b < 80: return 'green'
    if b > 180 and r < 80 and g < 80: return 'blue'
for line in rows:
    seen = []
    for x in range(width):
        k = kind(*line[x * channels:x * channels + 3])
        if k and (not seen or seen[-1] != k): seen.append(k)
    if len(seen) == 3:
        sys.exit(0 if seen == ['red', 'green', 'blue'] else 1)
sys.exit(1)
PY

# From the first picture's page, Next leads to the second picture.
first=$(browse --dump-dom "file://$album/pages/01.html")
grep -q 'src="../01%20red.png"' <<<"$first" || fail "the first page does not show the first picture"
next=$(grep -o '<a href="[^"]*" rel="next">' <<<"$first" | head -1 | sed 's/<a href="\([^"]*\)".*/\1/')
[ -n "$next" ] || fail "the first page has no Next link"
second=$(browse --dump-dom "file://$album/pages/$next")
grep -q 'src="../02%20green.png"' <<<"$second" || fail "Next does not reach the second picture"
grep -q 'Picture 2 of 3' <<<"$second" || fail "the second page does not say where it is"
last=$(browse --dump-dom "file://$album/pages/03.html")
! grep -q 'rel="next"' <<<"$last" || fail "the last page has a Next link"
echo "album shown as exported"
