#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vermilux-cli convert and info, run as processes: output lines and exit codes.
# usage: convert_info_test.sh PATH_TO_VERMILUX_CLI
set -u
cli=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_exit() {  # expect_exit CODE COMMAND...
  local want=$1; shift
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, wanted $want: $*: $(cat err.txt)"
}

# A 2 x 2 24-bit bitmap, bottom-up: red, green / blue, white.
printf 'BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00' >in.bmp
printf '\x28\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00' >>in.bmp
printf '\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >>in.bmp
printf '\x00\x00\x00\x00\x00\x00\x00\x00' >>in.bmp
printf '\x00\x00\xff\x00\xff\x00\x00\x00\xff\x00\x00\xff\xff\xff\x00\x00' >>in.bmp

expect_exit 0 "$cli" in.bmp -o copy.bmp
# Under an address-space limit the worker threads leave room for the work (not under the
# sanitizers, whose shadow memory needs the whole address space).
if ! ldd "$cli" | grep -q libasan; then
  expect_exit 0 "$cli" in.bmp --resample 800x600 -o wide.bmp
  expect_exit 0 timeout 20 prlimit --as=150000000 "$cli" wide.bmp --blur 3 -o blurred.bmp
  rm -f wide.bmp blurred.bmp
fi
cmp -s in.bmp copy.bmp || fail "BMP to BMP is not byte for byte the same"
expect_exit 0 "$cli" in.bmp -o out.Jpeg
expect_exit 0 "$cli" in.bmp -o out.gif
expect_exit 0 "$cli" out.gif -o back.bmp
cmp -s in.bmp back.bmp || fail "four colours through GIF are not kept exactly"

expect_exit 0 "$cli" info in.bmp
[ "$(cat out.txt)" = "BMP 2x2" ] || fail "info in.bmp: $(cat out.txt)"
cp out.Jpeg photo.bmp
expect_exit 0 "$cli" info photo.bmp
[ "$(cat out.txt)" = "JPEG 2x2" ] || fail "info photo.bmp: $(cat out.txt)"

# A 1 x 1 GIF whose graphic control extension makes entry 1 (#00FF00) transparent.
printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\xff\x00' >t.gif
printf '\x21\xf9\x04\x01\x00\x00\x01\x00' >>t.gif
printf '\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00\x3b' >>t.gif
expect_exit 0 "$cli" info t.gif
[ "$(cat out.txt)" = "GIF 1x1 transparent=#00FF00" ] || fail "info t.gif: $(cat out.txt)"
expect_exit 0 "$cli" t.gif -o t2.gif
expect_exit 0 "$cli" info t2.gif
[ "$(cat out.txt)" = "GIF 1x1 transparent=#00FF00" ] || fail "info t2.gif: $(cat out.txt)"
expect_exit 0 "$cli" info out.gif
[ "$(cat out.txt)" = "GIF 2x2" ] || fail "info out.gif: $(cat out.txt)"
expect_exit 0 "$cli" in.bmp -o out.png
expect_exit 0 "$cli" out.png -o back-png.bmp
cmp -s in.bmp back-png.bmp || fail "BMP through PNG is not kept exactly"
expect_exit 0 "$cli" info out.png
[ "$(cat out.txt)" = "PNG 2x2" ] || fail "info out.png: $(cat out.txt)"
expect_exit 0 "$cli" t.gif -o t.png
expect_exit 0 "$cli" info t.png
[ "$(cat out.txt)" = "PNG 1x1 transparent=#00FF00" ] || fail "info t.png: $(cat out.txt)"

# info reads the headers alone: a PNG cut inside its pixel data still tells its size, where
# reading the picture fails.
"$cli" in.bmp --enlarge 300x200 -o big.png || fail "no big.png"
head -c 300 big.png >cut.png
expect_exit 0 "$cli" info cut.png
[ "$(cat out.txt)" = "PNG 300x200" ] || fail "info cut.png: $(cat out.txt)"
expect_exit 2 "$cli" cut.png -o cut.bmp
# --max-pixels refuses a larger picture by its header, wherever it stands.
expect_exit 2 "$cli" info --max-pixels 59999 big.png
grep -qF "too large" err.txt || fail "--max-pixels 59999: $(cat err.txt)"
expect_exit 0 "$cli" info big.png --max-pixels 60000
expect_exit 2 "$cli" --max-pixels 3 in.bmp -o never.bmp
[ ! -e never.bmp ] || fail "a picture over --max-pixels was converted"
expect_exit 1 "$cli" info in.bmp --max-pixels 0
rm -f big.png cut.png

# Usage errors: 1. Failed operations: 2, with the message on stderr and no file made.
expect_exit 1 "$cli"
expect_exit 1 "$cli" in.bmp
expect_exit 1 "$cli" in.bmp -o
expect_exit 1 "$cli" in.bmp --no-such-operation -o x.bmp
expect_exit 1 "$cli" info
expect_exit 2 "$cli" missing.bmp -o x.bmp
grep -q "missing.bmp" err.txt || fail "no file name in: $(cat err.txt)"
expect_exit 2 "$cli" in.bmp -o x.xyz
grep -qx "vermilux-cli: Unknown picture format :XYZ (OUTPUT must end in .bmp, .jpg, .jpeg, .gif, .png, .webp, .tif, .tiff, .avif or .jxl, or have no extension)" err.txt ||
  fail "message: $(cat err.txt)"
[ ! -e x.xyz ] || fail "x.xyz was created"
printf 'gif89a-not-a-picture' >lower.gif
expect_exit 2 "$cli" info lower.gif
grep -q "Bitmap image is not valid" err.txt || fail "message: $(cat err.txt)"
expect_exit 2 "$cli" in.bmp -o no/such/dir/x.bmp

# -- ends the options: a file name may start with '-'.
cp in.bmp ./-dash.bmp
expect_exit 0 "$cli" info -- -dash.bmp
[ "$(cat out.txt)" = "BMP 2x2" ] || fail "info -- -dash.bmp: $(cat out.txt)"
expect_exit 0 "$cli" --flip -o ./-out.bmp -- -dash.bmp
expect_exit 0 "$cli" info ./-out.bmp
[ "$(cat out.txt)" = "BMP 2x2" ] || fail "info ./-out.bmp: $(cat out.txt)"

# Hostile inputs and targets: no hang, a message naming the file and the cause, nothing left.
expect_message() {  # expect_message TEXT COMMAND...: exit 2 and TEXT in the message
  local text=$1; shift
  expect_exit 2 timeout 20 "$@"
  grep -qF -- "$text" err.txt || fail "'$text' not in: $(cat err.txt)"
}
mkdir hostile && cd hostile
mkfifo fifo.bmp
expect_message '"fifo.bmp". It is a FIFO (named pipe), not a regular file.' "$cli" info fifo.bmp
expect_message '"/dev/zero". It is a character device, not a regular file.' "$cli" info /dev/zero
mkdir x.bmp
expect_message '"x.bmp". It is a directory.' "$cli" x.bmp -o y.bmp
head -c 40 ../out.Jpeg >cut.jpg
expect_message 'Cannot read the JPEG file "cut.jpg": ' "$cli" info cut.jpg
head -c 40 ../in.bmp >cut.bmp
expect_message 'Cannot read the BMP file "cut.bmp": ' "$cli" info cut.bmp
cp ../in.bmp ro.bmp && chmod 0444 ro.bmp
expect_message 'File "ro.bmp" is write-protected.' "$cli" ../in.bmp --flip -o ro.bmp
cmp -s ../in.bmp ro.bmp || fail "the write-protected file was changed"
"$cli" ../in.bmp --enlarge 300x300 -o big.bmp || fail "no big picture"
# A file size limit: killed by SIGXFSZ, or with the signal ignored a message with errno's text.
timeout 20 prlimit --fsize=4096 "$cli" big.bmp -o limited.bmp 2>/dev/null
[ $? -eq $((128 + 25)) ] || fail "not ended by SIGXFSZ"
before=$failures
(
  trap '' XFSZ
  expect_message 'Cannot write file "limited.bmp": File too large.' \
    prlimit --fsize=4096 "$cli" big.bmp -o limited.bmp
  [ "$failures" -eq "$before" ]
) || failures=$((failures + 1))
mkdir ro && chmod 0555 ro
as_other=()
[ "$(id -u)" -ne 0 ] || as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if [ "$(id -u)" -ne 0 ] || command -v setpriv >/dev/null; then
  chmod 0755 "$work" . && chmod 0644 big.bmp
  expect_message 'Cannot create file "ro/out.jpg": the directory "ro" is not writable.' \
    "${as_other[@]}" "$cli" big.bmp -o ro/out.jpg
fi
# A batch rename stopped after its first step (a.bmp moved aside, then b.bmp into its name):
# thumbs undoes it, says so, and every picture has its old name again.
mkdir batch
cp big.bmp batch/a.bmp && cp big.bmp batch/b.bmp && printf 'b' >>batch/b.bmp
mv batch/a.bmp batch/.vlrename-1.bmp && mv batch/b.bmp batch/a.bmp
printf 'vermilux batch rename 1\nR\ta.bmp\t.vlrename-1.bmp\nD\nR\tb.bmp\ta.bmp\n' \
  >batch/.vlrename-journal
expect_exit 0 "$cli" thumbs batch
grep -q 'was interrupted; it has been undone: 2 files have their old name again.' err.txt ||
  fail "thumbs did not say that it undid the batch: $(cat err.txt)"
cmp -s big.bmp batch/a.bmp && [ "$(ls -A batch | tr '\n' ' ')" = "a.bmp b.bmp picbrowser.pbf " ] ||
  fail "the batch was not undone: $(ls -A batch | tr '\n' ' ')"
expect_exit 0 "$cli" thumbs batch
[ ! -s err.txt ] || fail "undone twice: $(cat err.txt)"
rm -rf batch

left=$(ls -A | grep -v -x -e out.txt -e err.txt -e fifo.bmp -e x.bmp -e cut.jpg -e cut.bmp -e ro.bmp -e big.bmp -e ro)
[ -z "$left" ] || fail "left behind: $left"
[ -z "$(ls -A ro)" ] || fail "left in ro: $(ls -A ro)"
cd ..

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all vermilux-cli checks passed"
