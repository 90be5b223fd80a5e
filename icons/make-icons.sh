#!/usr/bin/env bash
# Draws the application icon (a note card with a spark) and writes the five bundle icons:
# 32x32.png, 128x128.png, 128x128@2x.png, icon.ico and icon.icns. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Drawn once at 1024 px on a transparent canvas, then scaled down.
convert -size 1024x1024 xc:none \
  -fill '#00000030' -draw 'roundrectangle 108,124 932,948 168,168' \
  -fill '#ffd54f' -draw 'roundrectangle 92,92 916,916 168,168' \
  -fill '#ffe082' -draw 'roundrectangle 92,92 916,300 168,168' -draw 'rectangle 92,220 916,300' \
  -fill '#e65100' -draw 'polygon 596,150 296,580 492,580 420,880 736,420 536,420 652,150' \
  -fill '#fff3e0' -draw 'circle 760,220 760,262' -draw 'circle 236,760 236,788' \
  "$work/master.png"

# PNG32 keeps every size RGBA; no dates or text chunks, so the files only change with the drawing.
png() {
  convert "$work/master.png" -filter Lanczos -resize "$1x$1" -strip \
    -define png:exclude-chunks=date,time,text "PNG32:$2"
}
png 32 32x32.png
png 128 128x128.png
png 256 128x128@2x.png
png 16 "$work/16.png"
png 48 "$work/48.png"
png 64 "$work/64.png"
png 512 "$work/512.png"

convert "$work/16.png" 32x32.png "$work/48.png" "$work/64.png" 128x128.png 128x128@2x.png icon.ico

# icns: "icns", the file length, then entries of a type code, the entry length (8-byte header
# included) and PNG data; all lengths 32-bit big-endian.
be32() {
  local byte bits
  for bits in 24 16 8 0; do
    printf -v byte '%02x' $(( ($1 >> bits) & 255 ))
    printf "\\x$byte"
  done
}
icns_entry() {  # type file
  printf '%s' "$1"
  be32 $(( $(stat -c %s "$2") + 8 ))
  cat "$2"
}
{
  icns_entry ic07 128x128.png
  icns_entry ic08 128x128@2x.png
  icns_entry ic09 "$work/512.png"
} > "$work/entries"
{ printf 'icns'; be32 $(( $(stat -c %s "$work/entries") + 8 )); cat "$work/entries"; } > icon.icns
