#!/bin/sh
# Draws Tunedeck's icon (a tuner pedal with its needle on the blue tile of
# the family's icons) at 256 px with ImageMagick and scales it to the sizes
# desktops ask for. Run from this folder; the PNGs are kept in the tree.
set -eu
C=/usr/bin/convert
$C -size 256x256 xc:none \
  \( -size 232x232 gradient:'#2f8fc4'-'#173f66' \) -geometry +12+12 -composite \
  \( -size 256x256 xc:none -fill white -draw 'roundrectangle 12,12 243,243 44,44' \) \
  -compose DstIn -composite -compose Over \
  -fill white -draw 'roundrectangle 70,52 186,214 18,18' \
  -fill '#173f66' -draw 'roundrectangle 84,68 172,134 8,8' \
  -stroke '#8fd3ff' -strokewidth 5 -fill none -draw 'arc 96,84 160,148 200,340' \
  -stroke '#f2a93b' -strokewidth 7 -draw 'line 128,116 146,90' \
  -stroke none -fill '#f2a93b' -draw 'circle 128,116 134,116' \
  -fill '#c9d6e2' -draw 'circle 128,180 128,160' \
  -fill white -draw 'circle 128,180 128,170' \
  -depth 8 tunedeck-256.png
for s in 128 48; do $C tunedeck-256.png -resize ${s}x${s} -depth 8 tunedeck-$s.png; done
