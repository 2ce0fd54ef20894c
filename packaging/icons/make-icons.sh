#!/usr/bin/env bash
# Writes the program's icon for the desktop from icon 128 of the program's
# resources (res/icon.cpp, a 32x32 PNG), so that the menu shows the same mark
# as the wizard's windows:
#   zq-upgrade.png  the PNG bytes of res/icon.cpp, unchanged (hicolor 32x32)
# zq-upgrade.svg (hicolor scalable) is the same picture drawn by hand from the
# PNG's pixels: on a 32x32 grid a 28x28 square of #143278 at (2,2), and the
# "Z" in #FFC800: bars at rows 7-8 and 23-24 over columns 8-23, and a
# diagonal three pixels wide from the top bar's right end to the bottom
# bar's left end. Redraw it by hand when the icon changes.
# Run from anywhere; the result is committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source="$here/../../res/icon.cpp"
bytes=$(sed -n '/kIconPng\[\] = {/,/};/p' "$source" | grep -o '0x[0-9A-Fa-f][0-9A-Fa-f]' | sed 's/^0x/\\x/' | tr -d '\n')
printf '%b' "$bytes" >"$here/zq-upgrade.png"
echo "wrote $here/zq-upgrade.png ($(stat -c %s "$here/zq-upgrade.png") bytes)"
