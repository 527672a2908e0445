#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times vermilux-cli against ImageMagick, GraphicsMagick and libvips doing the same work on the
# same 4000 x 3000 picture, in one run, alternating tools, and prints each median and the ratio
# ours / fastest peer. Usage: bench/compare.sh [BUILD_DIR] [RUNS] [OPERATION_REGEX]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:-$root/build/release}
runs=${2:-5}
only=${3:-.}
cli=$build/cli/vermilux-cli
[ -x "$cli" ] || { echo "build the tool first: scripts/build.sh $build" >&2; exit 1; }
for tool in convert gm vips; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in=$work/in.bmp
# A photo-like test picture: smooth gradients plus noise, so that no tool gets a trivial input.
convert -size 4000x3000 plasma:fractal -seed 7 +noise Gaussian -type TrueColor "$in" 2>/dev/null ||
  convert -size 4000x3000 gradient:red-blue -type TrueColor "$in"

# name | vermilux-cli arguments | convert arguments | gm arguments | vips command (IN/OUT)
operations=(
  "read+write|||  |copy IN OUT"
  "resample 1600x1200|--resample 1600x1200|-filter Lanczos -resize 1600x1200!|-filter Lanczos -resize 1600x1200!|resize IN OUT 0.4 --kernel lanczos3"
  "resample 8000x6000|--resample 8000x6000|-filter Lanczos -resize 8000x6000!|-filter Lanczos -resize 8000x6000!|resize IN OUT 2 --kernel lanczos3"
  "blur 10|--blur 10|-gaussian-blur 0x10|-gaussian 0x10|gaussblur IN OUT 10"
  "rotate 30|--rotate 30|-rotate 30|-rotate 30|rotate IN OUT 30"
  "rotate 90|--rotate 90|-rotate 90|-rotate 90|rot IN OUT d90"
  "flip|--flip|-flip|-flip|flip IN OUT vertical"
  "mirror|--mirror|-flop|-flop|flip IN OUT horizontal"
  "negative|--negative|-negate|-negate|invert IN OUT"
  "grey scale|--greyscale|-colorspace Gray -type TrueColor|-colorspace Gray -type TrueColor|colourspace IN OUT b-w"
  "gamma 2|--gamma 2|-gamma 2|-gamma 2|gamma IN OUT --exponent 0.5"
)

now_ms() { date +%s%N | awk '{printf "%.1f", $1 / 1000000}'; }
time_once() {  # prints milliseconds of one run of the command
  local start end
  start=$(now_ms)
  "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; echo 0; return; }
  end=$(now_ms)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.1f", b - a}'
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

printf '%-20s %10s %10s %10s %10s %8s\n' operation ours_ms convert_ms gm_ms vips_ms ratio
for op in "${operations[@]}"; do
  IFS='|' read -r name ours im gmargs vipscmd <<<"$op"
  [[ $name =~ $only ]] || continue
  o=""; c=""; g=""; v=""
  for ((i = 0; i < runs; i++)); do
    # shellcheck disable=SC2086
    o+=" $(time_once "$cli" "$in" $ours -o "$work/o.bmp")"
    # shellcheck disable=SC2086
    c+=" $(time_once convert "$in" $im "$work/c.bmp")"
    # shellcheck disable=SC2086
    g+=" $(time_once gm convert "$in" $gmargs "$work/g.bmp")"
    vc=${vipscmd//IN/$in}
    vc=${vc//OUT/$work/v.bmp}
    # shellcheck disable=SC2086
    v+=" $(time_once vips $vc)"
  done
  mo=$(echo "$o" | median); mc=$(echo "$c" | median); mg=$(echo "$g" | median); mv=$(echo "$v" | median)
  best=$(printf '%s\n' "$mc" "$mg" "$mv" | grep -v '^0$' | sort -g | head -1)
  ratio=$(awk -v a="$mo" -v b="$best" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
  printf '%-20s %10s %10s %10s %10s %8s\n' "$name" "$mo" "$mc" "$mg" "$mv" "$ratio"
done
