#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/check-layers.py on small trees it is pointed at: a tree that keeps its rule passes, and
# each kind of crossing fails with a line naming the file and what it crossed to.
# usage: check_layers_test.sh PATH_TO_CHECK_LAYERS_PY
set -u
check=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A tree with three layers: top stands on mid and imaging, mid and side on imaging alone.
make_tree() {  # make_tree DIR
  local dir=$1
  mkdir -p "$dir/docs" "$dir/top" "$dir/mid" "$dir/side" "$dir/imaging" "$dir/tests/mid"
  printf '%s\n' '# Overview' '' '```layers' 'top -> mid, side, imaging' 'mid -> imaging' \
    'side -> imaging' 'imaging ->' '```' >"$dir/docs/OVERVIEW.md"
  printf '#include "mid/Mid.h"\n#include "imaging/Core.h"\n#include <QWidget>\n' >"$dir/top/Top.cpp"
  printf '#include "mid/Mid.h"\n#include "imaging/Core.h"\n' >"$dir/mid/Mid.cpp"
  printf '#include <vector>\n' >"$dir/imaging/Core.h"
  printf '#include "mid/Mid.h"\n#include "tests/support/Help.h"\n' >"$dir/tests/mid/MidTest.cpp"
  printf 'add_library(vl_top STATIC Top.cpp)\ntarget_link_libraries(vl_top PUBLIC vl_mid\n  vl_imaging Qt6::Widgets)\n' >"$dir/top/CMakeLists.txt"
  printf 'add_library(vl_mid STATIC Mid.cpp)\ntarget_link_libraries(vl_mid PUBLIC vl_imaging)\n' >"$dir/mid/CMakeLists.txt"
  printf 'add_library(vl_side STATIC Side.cpp)\n' >"$dir/side/CMakeLists.txt"
  printf 'add_library(vl_imaging STATIC Core.cpp)\n' >"$dir/imaging/CMakeLists.txt"
}

# name | file to append to | line appended | what the report must say ("" for a pass)
cases=(
  'kept||| no crossings'
  'upward include|mid/Mid.cpp|#include "top/Top.h"|mid/Mid.cpp:3: mid/ may not include top/'
  'sibling include|side/Side.h|#include "mid/Mid.h"|side/Side.h:1: side/ may not include mid/'
  'test above its folder|tests/mid/MidTest.cpp|#include "top/Top.h"|tests/mid/MidTest.cpp:3: mid/ may not include top/'
  'Qt in imaging|imaging/Core.h|#include <QString>|imaging/Core.h:2: imaging/ is free of Qt'
  'upward link|mid/CMakeLists.txt|target_link_libraries(vl_mid PRIVATE vl_top)|vl_mid (mid/) may not link vl_top (top/)'
  'sibling link|side/CMakeLists.txt|target_link_libraries(vl_side PUBLIC vl_imaging vl_mid)|vl_side (side/) may not link vl_mid (mid/)'
  'unknown target|mid/CMakeLists.txt|target_link_libraries(vl_mid PUBLIC vl_elsewhere)|vl_mid links vl_elsewhere, which no folder of the rule makes'
)
for row in "${cases[@]}"; do
  IFS='|' read -r name file line want <<<"$row"
  tree="$work/${name// /_}"
  make_tree "$tree"
  [ -n "$file" ] && printf '%s\n' "$line" >>"$tree/$file"
  output=$(python3 "$check" "$tree" 2>&1)
  status=$?
  if [ -z "$file" ]; then
    [ "$status" -eq 0 ] || fail "$name: exit $status: $output"
  else
    [ "$status" -eq 1 ] || fail "$name: exit $status, wanted 1: $output"
    [ "$(grep -c 'may not\|free of Qt\|no folder' <<<"$output")" -eq 1 ] ||
      fail "$name: wanted one crossing: $output"
  fi
  grep -qF -- "${want# }" <<<"$output" || fail "$name: no \"${want# }\" in: $output"
done

# A rule line naming a folder the rule does not have is refused.
make_tree "$work/bad_rule"
sed -i 's/^mid -> imaging$/mid -> imaging, nowhere/' "$work/bad_rule/docs/OVERVIEW.md"
output=$(python3 "$check" "$work/bad_rule" 2>&1)
[ $? -ne 0 ] && grep -q 'unknown folders' <<<"$output" || fail "unknown folder in the rule: $output"

[ "$failures" -eq 0 ] && echo "all layer-check cases passed"
exit $((failures > 0))
