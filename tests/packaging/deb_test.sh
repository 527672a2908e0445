#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build tree and checks its name, its control fields and
# that it holds every installed file under /usr.
# usage: deb_test.sh BUILD_DIR VERSION
set -u
build=$(realpath "$1")
version=$2
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1 ||
  fail "cpack: $(cat cpack.log)"
deb=$work/out/vermilux_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  fail "no $(basename "$deb") among: $(ls "$work/out")"
else
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | LC_ALL=C sort >packed.txt
  LC_ALL=C sort "$here/installed_files.txt" >wanted.txt
  diff -u wanted.txt packed.txt || fail "the package's files differ from the list"
  [ "$(dpkg-deb -f "$deb" Package)" = vermilux ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
  # Found by dpkg-shlibdeps, not written by hand.
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libqt6widgets6 libjpeg62-turbo libgif7 libpugixml1v5; do
    [[ "$depends" == *"$lib "* ]] || fail "Depends lacks $lib: $depends"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all package checks passed"
