#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Thumbnails of a directory of JPEG photos: vermilux-cli thumbs against vipsthumbnail,
# ImageMagick and GraphicsMagick making 94 x 98-box thumbnails of the same files, each peer
# given all cores (one process per core, files split evenly), timed side by side in rounds.
#   picdb_compare.sh VERMILUX_CLI PHOTO_DIR [ROUNDS]
# PHOTO_DIR holds the *.jpg photos (vl_bench_picdb makes /tmp/vl-picdb-bench2-200-3000).
set -euo pipefail
cli=$1
photos=$2
rounds=${3:-3}
cores=$(nproc)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cli=$(realpath "$cli")
cd "$photos"  # peers get plain file names (gm mogrify joins them to its output directory)
mapfile -t files < <(ls -- *.jpg)
per=$(( (${#files[@]} + cores - 1) / cores ))

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }  # arithmetic on decimals, without bc
timed() {  # name command...: appends the seconds to $out/NAME
  local name=$1; shift
  local t0 t1
  t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
  calc "$t1 - $t0" >>"$out/$name"
}
split() { printf '%s\n' "${files[@]}" | xargs -P "$cores" -n "$per" "$@"; }

ours() { rm -f picbrowser.pbf; "$cli" thumbs .; }
reopen() { "$cli" thumbs .; }
vips() { mkdir -p "$out/v"; split vipsthumbnail -s 94x98 -o "$out/v/%s.jpg[Q=80]"; }
im() { mkdir -p "$out/i"; split mogrify -path "$out/i" -define jpeg:size=188x196 -thumbnail 94x98 -quality 80; }
gmk() { mkdir -p "$out/g"; split gm mogrify -output-directory "$out/g" -size 188x196 -thumbnail 94x98 -quality 80; }

for ((r = 0; r < rounds; r++)); do
  timed vermilux ours
  timed vipsthumbnail vips
  timed imagemagick im
  timed graphicsmagick gmk
  timed vermilux_reopen reopen
done
median() { sort -n "$out/$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
n=${#files[@]}
printf '%-18s %10s %14s\n' tool "median s" "ms per picture"
for t in vermilux vipsthumbnail imagemagick graphicsmagick vermilux_reopen; do
  m=$(median $t)
  printf '%-18s %10.3f %14.2f\n' "$t" "$m" "$(calc "$m * 1000 / $n")"
done
best=$(for t in vipsthumbnail imagemagick graphicsmagick; do median $t; done | sort -n | head -1)
printf 'fastest peer / vermilux: %.2f\n' "$(calc "$best / $(median vermilux)")"
