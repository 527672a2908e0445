#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs each libFuzzer target for a while on a scratch copy of its corpus (outside CI).
# usage: run-fuzzers.sh BUILD_DIR [SECONDS]   (BUILD_DIR configured with -DVL_FUZZ=ON)
# New crash inputs land in BUILD_DIR/fuzz-findings/<reader>/; after the fix, copy them into
# tests/fuzz/corpus/<reader>/ so the replay test keeps them.
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
for reader in bmp gif jpeg exif colour metadata png webp tiff heif avif jxl raw clipboard rfp picdb; do
  work="$build/fuzz-work/$reader"
  findings="$build/fuzz-findings/$reader"
  mkdir -p "$work" "$findings"
  cp -n "$here/corpus/$reader/"* "$work/" 2>/dev/null || true
  echo "== $reader: ${seconds}s"
  "$build/tests/fuzz/vl_fuzz_$reader" "$work" -max_total_time="$seconds" -timeout=10 \
    -malloc_limit_mb=512 -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 \
    2>&1 | grep -E "^#[0-9]+ +DONE|stat::number_of_executed_units|ERROR|SUMMARY" || true
done
