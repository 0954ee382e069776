#!/usr/bin/env bash
# Draws the button pictures of the Windows window (16, 24 and 32 pixels in one .ico each) with
# ImageMagick, from shapes on a 256-pixel canvas. Run by hand after a change; the .ico files are committed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
canvas=(-size 256x256 xc:none)
convert "${canvas[@]}" -fill '#2e9d3a' -stroke '#1b6b25' -strokewidth 12 \
    -draw "polygon 64,28 226,128 64,228" esegui.png
convert "${canvas[@]}" -fill '#e8f1ff' -stroke '#2a62b8' -strokewidth 30 -draw "circle 104,104 104,38" \
    -stroke '#6b5a48' -strokewidth 44 -draw "line 160,160 228,228" anteprima.png
convert "${canvas[@]}" -stroke '#c62828' -strokewidth 48 -draw "line 56,56 200,200" \
    -draw "line 200,56 56,200" chiudi.png
convert "${canvas[@]}" -fill none -stroke '#d9822b' -strokewidth 40 -draw "arc 80,76 230,226 270,450" \
    -draw "line 155,206 70,206" -draw "line 155,96 90,96" -fill '#d9822b' -stroke none \
    -draw "polygon 8,96 100,26 100,166" annulla.png
for name in esegui anteprima chiudi annulla; do
    convert "$name.png" -define icon:auto-resize=32,24,16 "$name.ico"
    rm "$name.png"
done
