#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every PNG of the seed corpus that ImageMagick decodes opens with the same pixels here, each
# channel within 1 (ImageMagick lays 16-bit alpha on white before rounding to 8 bits). A
# picture that keeps a transparent colour is compared with ImageMagick's pixels without alpha.
# usage: png_decoders_test.sh PATH_TO_VERMILUX_CLI CORPUS_DIR
set -u
cli=$(realpath "$1")
corpus=$(realpath "$2")
command -v convert >/dev/null || { echo "SKIP: ImageMagick's convert is not installed"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work" MAGICK_CONFIGURE_PATH="$work"
compared=0 failures=0
for file in "$corpus"/*; do
  if "$cli" info "$file" >info.txt 2>/dev/null && grep -q "transparent=" info.txt; then
    on_white=()
  else
    on_white=(-background white -alpha remove)
  fi
  convert "$file" "${on_white[@]}" -alpha off -depth 8 rgb:theirs.rgb 2>/dev/null || continue
  if ! "$cli" "$file" -o ours.bmp 2>err.txt; then
    echo "FAIL: ImageMagick decodes $(basename "$file"), we do not: $(cat err.txt)"
    failures=$((failures + 1))
    continue
  fi
  convert ours.bmp -depth 8 rgb:ours.rgb
  if ! python3 - ours.rgb theirs.rgb <<'PY'; then
import sys
ours, theirs = (open(name, "rb").read() for name in sys.argv[1:3])
sys.exit(len(ours) != len(theirs) or any(abs(a - b) > 1 for a, b in zip(ours, theirs)))
PY
    echo "FAIL: $(basename "$file") differs from ImageMagick's pixels"
    failures=$((failures + 1))
  fi
  compared=$((compared + 1))
done
echo "$compared pictures compared"
[ "$compared" -ge 30 ] || { echo "FAIL: only $compared pictures compared"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
