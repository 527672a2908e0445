#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times vermilux-cli against ImageMagick (convert) and libjpeg-turbo's djpeg/cjpeg on the same
# files, alternating runs, and prints the median of each with the ratio ours / peer
# (below 1 means we are faster). Also compares the GIF colour error with ImageMagick's.
# usage: bench/compare-codecs.sh [BUILD_DIR] [ROUNDS]
# Needs: imagemagick libjpeg-turbo-progs (scripts/install-deps.sh).
set -euo pipefail
build=${1:-build/test}
rounds=${2:-7}
cli=$(realpath "$build/cli/vermilux-cli")
for tool in convert compare djpeg cjpeg; do
  command -v $tool >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Photo-like test pictures: fractal plasma, slightly blurred (smooth areas and fine detail).
convert -seed 7 -size 4000x3000 plasma:fractal -blur 0x1.5 -type TrueColor BMP3:photo12.bmp
convert -seed 9 -size 1920x1080 plasma:fractal -blur 0x1.5 -type TrueColor BMP3:photo1080.bmp
"$cli" photo12.bmp -o photo12.jpg

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# compare NAME "OUR COMMAND" "PEER NAME" "PEER COMMAND"
compare_runs() {
  local name=$1 ours=$2 peer=$3 theirs=$4 t0 t1
  : >ours.t
  : >peer.t
  for ((i = 0; i < rounds; i++)); do
    t0=$(now); eval "$ours" >/dev/null 2>&1; t1=$(now); echo $(((t1 - t0) / 1000)) >>ours.t
    t0=$(now); eval "$theirs" >/dev/null 2>&1; t1=$(now); echo $(((t1 - t0) / 1000)) >>peer.t
  done
  local a b
  a=$(median <ours.t)
  b=$(median <peer.t)
  awk -v n="$name" -v a="$a" -v b="$b" -v p="$peer" \
    'BEGIN {printf "%-34s ours %8.1f ms   %-12s %8.1f ms   ratio %.2f\n", n, a/1000, p, b/1000, a/b}'
}

echo "medians of $rounds alternating runs"
compare_runs "BMP load+save 4000x3000" "$cli photo12.bmp -o out.bmp" \
  "ImageMagick" "convert photo12.bmp BMP3:im.bmp"
compare_runs "JPEG load (to BMP) 4000x3000" "$cli photo12.jpg -o out.bmp" \
  "djpeg" "djpeg -bmp -outfile dj.bmp photo12.jpg"
compare_runs "JPEG save q90 (from BMP) 4000x3000" "$cli photo12.bmp -o out.jpg" \
  "cjpeg" "cjpeg -quality 90 -outfile cj.jpg photo12.bmp"
compare_runs "GIF save 1920x1080" "$cli photo1080.bmp -o out.gif" \
  "ImageMagick" "convert photo1080.bmp -dither FloydSteinberg -colors 256 im.gif"

# Mean squared colour error of the two GIFs against the original, per channel on 0..255.
mse() { compare -metric MSE "$1" "$2" null: 2>&1 | sed -E 's/.*\((.*)\).*/\1/' |
  awk '{printf "%.2f", $1 * 255 * 255}'; }
echo "GIF mean squared error: ours $(mse photo1080.bmp out.gif)  ImageMagick $(mse photo1080.bmp im.gif)"
