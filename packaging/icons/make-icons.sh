#!/usr/bin/env bash
# Writes the program's icon images from icon 128 of the program's resources
# (res/icon.cpp, a 32x32 PNG) and from the mark's geometry, so that the menu,
# the wizard's windows and the Windows program show the same mark:
#   zq-upgrade.png       the PNG bytes of res/icon.cpp, unchanged (hicolor 32x32)
#   res/icon_sizes.cpp   the mark at 16, 24, 48 and 256 pixels, as PNG bytes:
#                        the other images of the Windows program's icon
#                        (tools/resource_script.cpp puts all five into it)
# zq-upgrade.svg (hicolor scalable) is the same picture drawn by hand from the
# PNG's pixels: on a 32x32 grid a 28x28 square of #143278 at (2,2), and the
# "Z" in #FFC800: bars at rows 7-8 and 23-24 over columns 8-23, and a
# diagonal three pixels wide from the top bar's right end to the bottom
# bar's left end. Redraw it by hand when the icon changes.
#
# The other sizes follow that geometry with every edge on a whole pixel of
# the size drawn (a blurred edge is what makes a small icon look soft): each
# length of the 32-pixel grid scaled and rounded, bars at least one pixel
# thick. ImageMagick draws each at eight times its size without smoothing
# and averages it down, so the diagonal alone has soft edges.
# Needs ImageMagick's convert (scripts/bootstrap.sh installs it). Run from
# anywhere; the results are committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source="$here/../../res/icon.cpp"
bytes=$(sed -n '/kIconPng\[\] = {/,/};/p' "$source" | grep -o '0x[0-9A-Fa-f][0-9A-Fa-f]' | sed 's/^0x/\\x/' | tr -d '\n')
printf '%b' "$bytes" >"$here/zq-upgrade.png"
echo "wrote $here/zq-upgrade.png ($(stat -c %s "$here/zq-upgrade.png") bytes)"

# A length of the 32-pixel grid at `size` pixels, rounded: round(units * size / 32).
scaled() { echo $(((2 * $1 * $2 + 32) / 64)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes_file="$here/../../res/icon_sizes.cpp"
{
  echo "// The program's icon at the sizes Windows asks for besides 32x32 (res/icon.cpp):"
  echo "// PNG images written by packaging/icons/make-icons.sh from the mark's geometry; do"
  echo "// not edit."
  echo '#include "res/module.h"'
  echo
  echo "namespace res {"
  echo "namespace {"
  echo "// clang-format off"
} >"$sizes_file"
for size in 16 24 48 256; do
  factor=8
  margin=$(scaled 2 "$size")
  bar=$(scaled 2 "$size")
  ((bar >= 1)) || bar=1
  left=$(scaled 8 "$size")
  right=$(scaled 24 "$size")
  top=$(scaled 7 "$size")
  bottom=$(scaled 25 "$size")
  slant=$(scaled 3 "$size")
  points=""
  for point in "$left $top" "$right $top" "$right $((top + bar))" "$((left + slant)) $((bottom - bar))" \
    "$right $((bottom - bar))" "$right $bottom" "$left $bottom" "$left $((bottom - bar))" \
    "$((right - slant)) $((top + bar))" "$left $((top + bar))"; do
    read -r x y <<<"$point"
    points+=" $((x * factor)),$((y * factor))"
  done
  big=$((size * factor))
  convert -size "${big}x${big}" xc:none +antialias \
    -fill '#143278' -draw "rectangle $((margin * factor)),$((margin * factor)) $(((size - margin) * factor - 1)),$(((size - margin) * factor - 1))" \
    -fill '#FFC800' -draw "polygon$points" \
    -filter box -resize "${size}x${size}" -strip -define png:compression-level=9 "png32:$work/$size.png"
  {
    echo "constexpr std::uint8_t kIcon${size}Png[] = {"
    od -An -v -tx1 "$work/$size.png" | tr -s ' ' '\n' | sed '/^$/d' | tr 'a-f' 'A-F' |
      awk '{ line = line (NR % 16 == 1 ? "    " : " ") "0x" $1 "," } NR % 16 == 0 { print line; line = "" }
           END { if (line != "") print line }'
    echo "};"
  } >>"$sizes_file"
  echo "drew the icon at ${size}x${size} ($(stat -c %s "$work/$size.png") bytes)"
done
{
  echo "// clang-format on"
  echo "}  // namespace"
  echo
  echo "std::span<const IconImage> IconImages() {"
  echo "  static const IconImage images[] = {"
  echo "      {16, kIcon16Png}, {24, kIcon24Png}, {32, IconPng()}, {48, kIcon48Png}, {256, kIcon256Png}};"
  echo "  return images;"
  echo "}"
  echo
  echo "}  // namespace res"
} >>"$sizes_file"
echo "wrote $sizes_file"
