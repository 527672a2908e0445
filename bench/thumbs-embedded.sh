#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The thumbnail build over pictures that carry an embedded thumbnail or preview, against the
# cost of reading those alone:
#  - COUNT 4032 x 3024 HEIC photos with a 320-pixel embedded thumbnail: vermilux-cli thumbs
#    against vipsthumbnail over the same files (it takes the embedded thumbnail when it is
#    large enough);
#  - COUNT 3000 x 2000 DNGs with a full-size JPEG preview: vermilux-cli thumbs against
#    vipsthumbnail over the preview JPEGs themselves (decoded at reduced scale).
# A few distinct pictures, each linked under many names. Alternating runs in rounds; medians
# and their ratio (ours / floor; the goal is at most 1.2). The load average is printed before
# and after: the figures mean little on a busy machine. A BASELINE_CLI (another build, say
# main's) runs alternating with the others and is reported beside them.
#   thumbs-embedded.sh VERMILUX_CLI [COUNT] [ROUNDS] [BASELINE_CLI]
# Needs: imagemagick libheif-examples libvips-tools python3.
set -euo pipefail
cli=$(realpath "$1")
count=${2:-200}
rounds=${3:-5}
baseline=${4:+$(realpath "$4")}
here=$(dirname "$(realpath "$0")")
for tool in convert heif-enc vipsthumbnail python3; do
  command -v $tool >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/heic" "$work/raw" "$work/previews" "$work/out"

distinct=4
for ((i = 0; i < distinct; i++)); do
  convert -seed $((i + 1)) -size 4032x3024 plasma:fractal -blur 0x1.5 -depth 8 \
    -type TrueColor "$work/src/$i.png"
  heif-enc -q 50 -t 320 "$work/src/$i.png" -o "$work/src/$i.heic" >/dev/null
  convert "$work/src/$i.png" -resize 3000x2000! "$work/src/$i-raw.png"
  convert "$work/src/$i-raw.png" -quality 90 "$work/src/$i.jpg"
  convert "$work/src/$i-raw.png" -depth 16 -endian LSB "rgb:$work/src/$i.rgb"
  python3 "$here/make-preview-dng.py" "$work/src/$i.rgb" 3000 2000 "$work/src/$i.jpg" \
    3000 2000 "$work/src/$i.dng"
  rm "$work/src/$i.rgb"
done
for ((i = 0; i < count; i++)); do
  name=IMG_$(printf %04d $i)
  ln "$work/src/$((i % distinct)).heic" "$work/heic/$name.heic"
  ln "$work/src/$((i % distinct)).dng" "$work/raw/$name.dng"
  ln "$work/src/$((i % distinct)).jpg" "$work/previews/$name.jpg"
done

now() { date +%s.%N; }
timed() {  # name command...: one run, seconds appended to $work/NAME
  local name=$1; shift
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>&1
  t1=$(now)
  echo "$t1 - $t0" | bc -l >>"$work/$name"
}
ours() {  # name dir [cli]
  rm -f "$2/picbrowser.pbf"
  timed "$1" "${3:-$cli}" thumbs "$2"
}
# vipsthumbnail reads one file after another: as many of them as there are cores, a few files
# each, as our build uses every core too.
floor() {  # name files...
  local name=$1; shift
  rm -f "$work/out/"*
  timed "$name" xargs -P "$(nproc)" -n 4 vipsthumbnail -s 160 -o "$work/out/%s.jpg" \
    < <(printf '%s\n' "$@")
}
echo "load before: $(cat /proc/loadavg)"
for ((r = 0; r < rounds; r++)); do
  ours heic-ours "$work/heic"
  floor heic-floor "$work/heic/"*.heic
  ours raw-ours "$work/raw"
  floor raw-floor "$work/previews/"*.jpg
  if [ -n "$baseline" ]; then
    ours heic-baseline "$work/heic" "$baseline"
    ours raw-baseline "$work/raw" "$baseline"
  fi
done
echo "load after:  $(cat /proc/loadavg)"
median() { sort -n "$work/$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
report() {  # what kind
  local a b
  a=$(median "$2-ours")
  b=$(median "$2-floor")
  printf '%-34s ours %8.3f s   floor %8.3f s   ratio %.2f\n' "$1" "$a" "$b" \
    "$(echo "$a / $b" | bc -l)"
  [ -n "$baseline" ] || return 0
  a=$(median "$2-baseline")
  printf '%-34s base %8.3f s   floor %8.3f s   ratio %.2f\n' "" "$a" "$b" \
    "$(echo "$a / $b" | bc -l)"
}
echo "medians of $rounds alternating rounds, $count files each"
report "HEIC 4032x3024, 320 px thumbnail" heic
report "DNG 3000x2000, full-size preview" raw
