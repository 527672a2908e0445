#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times reading a 24-megapixel picture of each of the newer formats (WebP, TIFF, HEIC, AVIF,
# JPEG XL): vermilux-cli against libvips (vips copy) and ImageMagick (convert), alternating
# runs, each writing the picture out as an uncompressed file (BMP for us and ImageMagick, the
# .v format for libvips). Prints the medians and ours / the faster peer (below 1: we are faster),
# and the load average before and after: the figures mean little on a busy machine.
# usage: bench/compare-decoders.sh [BUILD_DIR] [ROUNDS]
# Needs: imagemagick libvips-tools webp libheif-examples libavif-bin libjxl-tools.
set -euo pipefail
build=${1:-build/test}
rounds=${2:-5}
cli=$(realpath "$build/cli/vermilux-cli")
for tool in convert vips cwebp heif-enc avifenc cjxl; do
  command -v $tool >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

convert -seed 7 -size 6000x4000 plasma:fractal -blur 0x1.5 -depth 8 -type TrueColor photo.png
cwebp -quiet -q 85 photo.png -o photo.webp
convert photo.png -compress LZW photo.tif
heif-enc -q 60 photo.png -o photo.heic >/dev/null
avifenc -s 8 photo.png photo.avif >/dev/null
cjxl photo.png photo.jxl -d 1 >/dev/null 2>&1

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_of() {
  local t0 t1
  t0=$(now)
  eval "$1" >/dev/null 2>&1
  t1=$(now)
  echo $(((t1 - t0) / 1000))
}

echo "load before: $(cat /proc/loadavg)"
echo "medians of $rounds alternating runs, 6000x4000"
for ext in webp tif heic avif jxl; do
  # A peer built without the format's loader is left out of the comparison.
  vips_cmd="vips copy photo.$ext vips.v"
  vips copy "photo.$ext" vips.v >/dev/null 2>&1 || vips_cmd="false"
  magick_cmd="convert photo.$ext BMP3:magick.bmp"
  convert "photo.$ext" BMP3:magick.bmp >/dev/null 2>&1 || magick_cmd="false"
  : >ours.t
  : >vips.t
  : >magick.t
  for ((i = 0; i < rounds; i++)); do
    time_of "$cli photo.$ext -o ours.bmp" >>ours.t
    if [ "$vips_cmd" != false ]; then time_of "$vips_cmd" >>vips.t; else echo 1000000000 >>vips.t; fi
    if [ "$magick_cmd" != false ]; then time_of "$magick_cmd" >>magick.t; else echo 1000000000 >>magick.t; fi
  done
  awk -v n="$ext" -v a="$(median <ours.t)" -v v="$(median <vips.t)" -v m="$(median <magick.t)" \
    'BEGIN {best = v < m ? v : m;
            vips = v >= 1000000000 ? "     n/a" : sprintf("%8.1f", v/1000);
            magick = m >= 1000000000 ? "     n/a" : sprintf("%8.1f", m/1000);
            printf "%-5s ours %8.1f ms   vips %s ms   convert %s ms   ratio %.2f\n",
                   n, a/1000, vips, magick, a/best}'
done
echo "load after:  $(cat /proc/loadavg)"
