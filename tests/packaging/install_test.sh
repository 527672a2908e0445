#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks it as a user's desktop meets it: the
# files in their places, the desktop entry and the metadata valid, the manual pages readable,
# both programs working from there with the settings in the user's configuration directory.
# usage: install_test.sh BUILD_DIR VERSION
set -u
build=$(realpath "$1")
version=$2
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p home config data cache runtime
chmod 700 runtime
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >install.log 2>&1 || fail "install: $(cat install.log)"
(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort) >installed.txt
LC_ALL=C sort "$here/installed_files.txt" >wanted.txt
diff -u wanted.txt installed.txt || fail "the installed files differ from the list"

id=org.vermilux.Vermilux
desktop_file=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop_file" || fail "desktop-file-validate"
grep -qx "Icon=$id" "$desktop_file" || fail "the entry names another icon"
# Folders are the file manager's: the entry claims pictures only (a folder reaches the
# program through "Open with", which passes it as a file argument).
mime_types=$(sed -n 's/^MimeType=//p' "$desktop_file")
[[ "$mime_types" == image/* ]] || fail "the entry claims no pictures: '$mime_types'"
[[ ";$mime_types" != *";inode/"* ]] || fail "the entry claims folders: '$mime_types'"
# validate-tree also finds the desktop entry the metadata launches.
appstreamcli validate-tree --no-net "$prefix" >appstream.txt 2>&1 || fail "appstreamcli: $(cat appstream.txt)"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the metadata names no GPL-3.0-or-later licence"
grep -qx "License: GPL-3.0-or-later" "$prefix/share/doc/vermilux/copyright" ||
  fail "the copyright file names no GPL-3.0-or-later licence"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the metadata has no release $version"

for page in vermilux vermilux-cli; do
  zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -Tascii -ww >page.txt 2>groff.txt
  [ ! -s groff.txt ] || fail "$page.1: $(cat groff.txt)"
  grep -q "^ *$page - " page.txt || fail "$page.1 has no NAME line"
done

# --help and --version need no display: run them where none could be opened.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$prefix/bin/vermilux" --version 2>err.txt)
[ $? -eq 0 ] && [ "$out" = "vermilux $version" ] || fail "--version: '$out' $(cat err.txt)"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$prefix/bin/vermilux" -NoSplash --help 2>err.txt)
[ $? -eq 0 ] && [[ "$out" == "usage: vermilux "* ]] || fail "--help: '$out' $(cat err.txt)"
# Switches are taken in any letter case, these two as well.
for switch in --HELP --Version; do
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$prefix/bin/vermilux" $switch >out.txt 2>err.txt ||
    fail "$switch without a display: $(cat err.txt)"
  [ -s out.txt ] || fail "$switch printed nothing"
done

# A 2 x 2 24-bit bitmap, bottom-up: red, green / blue, white.
printf 'BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00' >in.bmp
printf '\x28\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00' >>in.bmp
printf '\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >>in.bmp
printf '\x00\x00\x00\x00\x00\x00\x00\x00' >>in.bmp
printf '\x00\x00\xff\x00\xff\x00\x00\x00\xff\x00\x00\xff\xff\xff\x00\x00' >>in.bmp
"$prefix/bin/vermilux-cli" in.bmp --mirror -o mirrored.gif || fail "vermilux-cli to GIF"
"$prefix/bin/vermilux-cli" mirrored.gif --mirror -o back.bmp || fail "vermilux-cli to BMP"
cmp -s in.bmp back.bmp || fail "the picture did not come back through the installed vermilux-cli"

# The installed editor opens the picture and, closed, keeps its settings in the user's
# directory, nothing beside itself (its bin/ is writable here).
VL_QUIT_AFTER_START=1 QT_QPA_PLATFORM=offscreen timeout 60 "$prefix/bin/vermilux" -NoSplash in.bmp \
  >editor.txt 2>&1 || fail "the editor did not end by itself: $(cat editor.txt)"
grep -q "<WinNormLeft>" "$XDG_CONFIG_HOME/Vermilux/Vermilux.xml" 2>/dev/null ||
  fail "no settings in $XDG_CONFIG_HOME/Vermilux/: $(ls -R "$XDG_CONFIG_HOME")"
[ "$(ls "$prefix/bin")" = "$(printf 'vermilux\nvermilux-cli')" ] || fail "bin/ holds: $(ls "$prefix/bin")"
[ -z "$(ls -A "$HOME")" ] || fail "the editor wrote into HOME: $(ls -A "$HOME")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all installation checks passed"
