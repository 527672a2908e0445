#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak resident memory of vermilux-cli converting a 12-megapixel picture (4000 x 3000, 36 MB of
# pixels), BMP and JPEG in and out, against the same command on a 1 x 1 picture (the program
# alone). Reading and writing hold the picture and a few buffers, never a second copy.
# usage: bench/peak-memory.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/test}
cli=$(realpath "$build/cli/vermilux-cli")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
import random, struct
def bmp(name, w, h):
    stride = (3 * w + 3) & ~3
    head = struct.pack('<2sIHHI', b'BM', 54 + stride * h, 0, 0, 54)
    head += struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, stride * h, 0, 0, 0, 0)
    random.seed(1)
    pool = bytes(random.randrange(256) for _ in range(2 * stride))
    with open(name, 'wb') as f:
        f.write(head)
        for y in range(h):
            o = (y * 37) % stride
            f.write(pool[o:o + stride])
bmp('big.bmp', 4000, 3000)
bmp('tiny.bmp', 1, 1)
PY
"$cli" big.bmp -o big.jpg

peak() { /usr/bin/time -f %M "$cli" "$@" 2>&1 >/dev/null | tail -1; }
printf '%-28s %8s\n' command "peak KB"
for args in "tiny.bmp -o out.bmp" "big.bmp -o out.bmp" "big.bmp -o out.jpg" "big.jpg -o out.jpg" \
  "big.jpg -o out.bmp" "big.bmp --mirror -o out.bmp"; do
  # shellcheck disable=SC2086
  printf '%-28s %8s\n' "$args" "$(peak $args)"
done
