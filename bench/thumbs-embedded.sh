#!/usr/bin/env bash
# The thumbnail build over HEIC phone-like photos that carry an embedded thumbnail:
# vermilux-cli thumbs over COUNT 4032 x 3024 HEIC files (a few distinct pictures, each copied
# under many names) against vipsthumbnail over the same files, which takes the embedded
# thumbnail when it is large enough, i.e. the cost of reading the embedded thumbnails alone.
# Alternating runs in rounds; medians and their ratio (ours / vipsthumbnail). The load average
# is printed before and after: the figures mean little on a busy machine.
#   thumbs-embedded.sh VERMILUX_CLI [COUNT] [ROUNDS]
# Needs: imagemagick libheif-examples libvips-tools.
set -euo pipefail
cli=$(realpath "$1")
count=${2:-200}
rounds=${3:-5}
for tool in convert heif-enc vipsthumbnail; do
  command -v $tool >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/pics" "$work/vips"

distinct=4
for ((i = 0; i < distinct; i++)); do
  convert -seed $((i + 1)) -size 4032x3024 plasma:fractal -blur 0x1.5 -depth 8 \
    -type TrueColor "$work/src/$i.png"
  heif-enc -q 50 -t 320 "$work/src/$i.png" -o "$work/src/$i.heic" >/dev/null
done
for ((i = 0; i < count; i++)); do
  cp "$work/src/$((i % distinct)).heic" "$work/pics/IMG_$(printf %04d $i).heic"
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
echo "load before: $(cat /proc/loadavg)"
for ((r = 0; r < rounds; r++)); do
  rm -f "$work/pics/picbrowser.pbf"
  timed ours "$cli" thumbs "$work/pics"
  rm -f "$work/vips/"*
  timed vips vipsthumbnail -s 160 -o "$work/vips/%s.jpg" "$work/pics/"*.heic
done
echo "load after:  $(cat /proc/loadavg)"
median() { sort -n "$work/$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf '%-28s %10s\n' "$count HEIC 4032x3024" "median s"
printf '%-28s %10.3f\n' "vermilux-cli thumbs" "$(median ours)" "vipsthumbnail (embedded)" \
  "$(median vips)"
printf 'ours / vipsthumbnail: %.2f\n' "$(echo "$(median ours) / $(median vips)" | bc -l)"
