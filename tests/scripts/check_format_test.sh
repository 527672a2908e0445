#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The format check over a small tree of its own, as a plain directory and as a git checkout:
# it passes on formatted files, and on a deviating one fails and names that file alone.
# usage: check_format_test.sh SOURCE_DIR
set -u
source_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for layout in plain git; do
  tree=$work/$layout
  mkdir -p "$tree/src" "$tree/build/gen"
  cp "$source_dir/.clang-format" "$tree/"
  printf 'int Sum(int a, int b) {\n  return a + b;\n}\n' >"$tree/src/good.cpp"
  # Generated code in a build tree is not the project's to format.
  printf 'int  Generated( ) {return 0;}\n' >"$tree/build/gen/moc.cpp"
  if [ "$layout" = git ]; then
    git -C "$tree" init -q || fail "git init"
    printf 'build/\n' >"$tree/.gitignore"
  fi
  out=$(bash "$source_dir/scripts/check-format.sh" "$tree" 2>&1) ||
    fail "$layout: a formatted tree is refused: $out"

  printf '#pragma once\nint  Half( int v ) ;\n' >"$tree/src/bad.h"
  out=$(bash "$source_dir/scripts/check-format.sh" "$tree" 2>&1) &&
    fail "$layout: a deviating file passes: $out"
  grep -q 'src/bad\.h' <<<"$out" || fail "$layout: the deviating file is not named: $out"
  grep -q 'good\.cpp\|moc\.cpp' <<<"$out" && fail "$layout: a file in order is named: $out"
done
echo "ok"
