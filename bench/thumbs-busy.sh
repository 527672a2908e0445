#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The thumbnail build on a busy machine: vermilux-cli thumbs over COUNT small JPEGs with four
# cores free (taskset -c 0-3), once with the default thread count and once with --threads 4,
# alternating, in rounds; medians and their ratio (the default should cost no more than four
# threads). The load average is printed before and after: run it when the machine is quiet.
#   thumbs-busy.sh VERMILUX_CLI [COUNT] [ROUNDS]
set -euo pipefail
cli=$(realpath "$1")
count=${2:-5000}
rounds=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 40 distinct 320 x 240 pictures (blurred noise, so that they compress like photographs),
# each copied under many names.
le32() {  # four little-endian bytes
  local escaped
  escaped=$(printf '\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))
  printf "$escaped"
}
bmp() {  # bmp FILE: a 320 x 240 BMP of noise
  local w=320 h=240 data=$((320 * 240 * 3))
  { printf 'BM'; le32 $((54 + data)); le32 0; le32 54; le32 40; le32 $w; le32 $h
    printf '\x01\x00\x18\x00'; le32 0; le32 $data; le32 2835; le32 2835; le32 0; le32 0
    head -c $data /dev/urandom; } >"$1"
}
mkdir "$work/src" "$work/pics"
for ((i = 0; i < 40; i++)); do
  bmp "$work/src/$i.bmp"
  "$cli" "$work/src/$i.bmp" --blur 2 -o "$work/src/$i.jpg" >/dev/null
done
for ((i = 0; i < count; i++)); do
  cp "$work/src/$((i % 40)).jpg" "$work/pics/p$(printf %05d $i).jpg"
done

now() { date +%s.%N; }
timed() {  # name args...: one build from scratch, seconds appended to $work/NAME
  local name=$1; shift
  rm -f "$work/pics/picbrowser.pbf"
  local t0 t1
  t0=$(now)
  taskset -c 0-3 "$cli" thumbs "$work/pics" "$@" >/dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc -l >>"$work/$name"
}
echo "load before: $(cat /proc/loadavg)"
for ((r = 0; r < rounds; r++)); do
  timed default
  timed four --threads 4
done
echo "load after:  $(cat /proc/loadavg)"
median() { sort -n "$work/$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf '%-22s %10s\n' "$count pictures, cores 0-3" "median s"
printf '%-22s %10.3f\n' "default threads" "$(median default)" "--threads 4" "$(median four)"
printf 'default / --threads 4: %.2f\n' "$(echo "$(median default) / $(median four)" | bc -l)"
