#!/usr/bin/env bash
# Renders icon.svg into the application icon (six 32-bit images in one .ico) and the PNGs that
# are installed for the desktop. Needs ImageMagick; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p icons
for size in 256 128 64 48 32 16; do
    convert -background none -density 96 icon.svg -resize "${size}x${size}" -depth 8 \
        "PNG32:icons/xmlsax-$size.png"
done
convert icons/xmlsax-{256,128,64,48,32,16}.png -depth 8 MAINICON.ico
