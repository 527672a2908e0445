#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the tool cursors into resources/cursors at 32 x 32 (1x) and 64 x 64 (2x): a cross with
# a white halo whose centre (15, 15) is the hot spot, and beside it the tool's glyph or shape.
# The drag and move cursors are centred on their hot spot; the small dropper's tip is its hot
# spot (1, 14). Needs ImageMagick. The hot spots are listed in app/ToolCursors.cpp.
set -euo pipefail
cd "$(dirname "$0")/../resources"
out=cursors
mkdir -p "$out"

cross() {  # cross SCALE -> draw arguments of the cross with its halo
  local s=$1 c=$((15 * $1)) a=$((4 * $1)) b=$((12 * $1)) d=$((18 * $1)) e=$((26 * $1))
  echo "-stroke white -strokewidth $((3 * s)) -draw \"line $c,$a $c,$b\" -draw \"line $c,$d $c,$e\"" \
    "-draw \"line $a,$c $b,$c\" -draw \"line $d,$c $e,$c\"" \
    "-stroke black -strokewidth $s -draw \"line $c,$a $c,$b\" -draw \"line $c,$d $c,$e\"" \
    "-draw \"line $a,$c $b,$c\" -draw \"line $d,$c $e,$c\""
}

with_glyph() {  # with_glyph NAME GLYPH
  for s in 1 2; do
    local suffix="" size=$((32 * s)) g=$((16 * s)) at=$((16 * s))
    [ "$s" = 2 ] && suffix="@2x"
    eval convert -size ${size}x${size} xc:none "$(cross $s)" \
      \\\( "glyphs/$2.png" -filter point -resize ${g}x${g} \\\) -geometry +$at+$at -composite \
      "$out/$1$suffix.png"
  done
}

with_shape() {  # with_shape NAME FILL DRAW (DRAW in 1x coordinates of the 16 x 16 corner box)
  for s in 1 2; do
    local suffix="" size=$((32 * s))
    [ "$s" = 2 ] && suffix="@2x"
    eval convert -size ${size}x${size} xc:none "$(cross $s)" \
      -stroke black -strokewidth 1 -fill "$2" -draw "\"scale $s,$s $3\"" "$out/$1$suffix.png"
  done
}

centred() {  # centred NAME GLYPH: the glyph doubled, its centre on the hot spot (15, 15)
  for s in 1 2; do
    local suffix="" size=$((32 * s)) g=$((32 * s))
    [ "$s" = 2 ] && suffix="@2x"
    convert -size ${size}x${size} xc:none \( "glyphs/$2.png" -filter point -resize ${g}x${g} \) \
      -geometry +0+0 -composite "$out/$1$suffix.png"
  done
}

with_glyph PEN PEN
with_glyph FILL FILL
with_glyph DROPPER DROPPER
with_glyph ZOOM ZOOM
with_glyph SELECTRECT SELECTRECT
with_glyph SELECTFREEHAND SELECTFREEHAND
with_glyph MAGICWAND MAGICWAND
with_glyph TEXT TEXT
with_glyph SPRAYCAN SPRAYCAN
with_shape CIRCLE_FILL black "circle 24,24 24,30"
with_shape CIRCLE_LINE none "circle 24,24 24,30"
with_shape RECT_FILL black "rectangle 18,19 30,29"
with_shape RECT_LINE none "rectangle 18,19 30,29"
with_shape LINE none "line 18,29 30,19"
centred DRAG DRAG
# The move cursor: four arrows around the hot spot.
for s in 1 2; do
  suffix=""
  [ "$s" = 2 ] && suffix="@2x"
  size=$((32 * s))
  convert -size ${size}x${size} xc:none -stroke white -strokewidth $((3 * s)) -fill black \
    -draw "scale $s,$s path 'M15,2 L11,7 L14,7 L14,14 L7,14 L7,11 L2,15 L7,19 L7,16 L14,16 L14,23 L11,23 L15,28 L19,23 L16,23 L16,16 L23,16 L23,19 L28,15 L23,11 L23,14 L16,14 L16,7 L19,7 Z'" \
    -stroke none -draw "scale $s,$s path 'M15,2 L11,7 L14,7 L14,14 L7,14 L7,11 L2,15 L7,19 L7,16 L14,16 L14,23 L11,23 L15,28 L19,23 L16,23 L16,16 L23,16 L23,19 L28,15 L23,11 L23,14 L16,14 L16,7 L19,7 Z'" \
    "$out/MOVE$suffix.png"
  # The small dropper: the glyph alone, its tip at the bottom left.
  convert "glyphs/DROPPER.png" -filter point -resize $((16 * s))x$((16 * s)) \
    "$out/SML_DROPPER$suffix.png"
done
