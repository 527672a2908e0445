#!/usr/bin/env bash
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

# Usage errors: 1. Failed operations: 2, with the message on stderr and no file made.
expect_exit 1 "$cli"
expect_exit 1 "$cli" in.bmp
expect_exit 1 "$cli" in.bmp -o
expect_exit 1 "$cli" in.bmp --no-such-operation -o x.bmp
expect_exit 1 "$cli" info
expect_exit 2 "$cli" missing.bmp -o x.bmp
grep -q "missing.bmp" err.txt || fail "no file name in: $(cat err.txt)"
expect_exit 2 "$cli" in.bmp -o x.png
grep -qx "vermilux-cli: Unknown picture format :PNG" err.txt || fail "message: $(cat err.txt)"
[ ! -e x.png ] || fail "x.png was created"
printf 'gif89a-not-a-picture' >lower.gif
expect_exit 2 "$cli" info lower.gif
grep -q "Bitmap image is not valid" err.txt || fail "message: $(cat err.txt)"
expect_exit 2 "$cli" in.bmp -o no/such/dir/x.bmp

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all vermilux-cli checks passed"
