#!/usr/bin/env bash
# Makes packaging/windows/keln.ico, the icon of keln.exe, from packaging/keln.svg: the
# sizes Windows shows (16 to 48 pixels in lists and menus, 256 in large icon views).
# Run it again when the SVG changes and commit the result; needs librsvg2-bin and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pictures=()
for size in 16 24 32 48 64 256; do
    rsvg-convert -w "$size" -h "$size" packaging/keln.svg -o "$work/$size.png"
    pictures+=("$work/$size.png")
done
# ImageMagick's own convert, by its full name.
/usr/bin/convert "${pictures[@]}" packaging/windows/keln.ico
