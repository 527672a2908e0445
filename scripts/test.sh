#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, checks the layer rule of docs/OVERVIEW.md and the formatting, builds
# everything with warnings as errors and runs every test: the full build with the widget tests
# offscreen, then all of it again under ASan and UBSan. Both trees run even when a check or the
# first tree fails; the last line sums them up.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
jobs=${VL_JOBS:-$(nproc 2>/dev/null || echo 2)}
export QT_QPA_PLATFORM=offscreen

status=0 layers="layer rule kept" format="format kept"
echo "== layer rule =="
scripts/check-layers.py || { status=1 layers="LAYER RULE CROSSED (see the top)"; }
echo "== format =="
scripts/check-format.sh || { status=1 format="FORMAT DEVIATES (see the top)"; }

# Line tables only (-g1): enough for a failing test's backtrace, and a third less compile time.
lines_only="-O2 -g1 -DNDEBUG"
scripts/build.sh build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_BENCH=ON -DVL_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$lines_only" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$lines_only"
scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DVL_GUI=ON -DVL_SANITIZE=ON -DVL_WERROR=ON

# Attribute NAME of the JUnit report FILE that ctest writes.
report_count() { sed -n "s/^[[:space:]]*$2=\"\([0-9]*\)\".*/\1/p" "$1" | head -n 1; }

run_tree() {  # run_tree DIR [environment assignments...]
  local dir=$1 report="$root/$1/ctest-report.xml"
  shift
  rm -f "$report"
  env "$@" ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" \
    --output-junit "$report" || status=1
}

echo "== tests =="
run_tree build/test
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
run_tree build/asan ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1

passed=0 skipped=0 failed=0 counts=()
for dir in build/test build/asan; do
  report="$dir/ctest-report.xml"
  if [ ! -f "$report" ]; then
    counts+=("without a report")
    failed=$((failed + 1))
    continue
  fi
  total=$(report_count "$report" tests)
  skips=$(report_count "$report" skipped)
  fails=$(report_count "$report" failures)
  passed=$((passed + total - skips - fails))
  skipped=$((skipped + skips))
  failed=$((failed + fails))
  counts+=("$total")
done
echo "tests: $passed passed, $skipped skipped, $failed failed" \
  "(full tree ${counts[0]}, sanitizer tree ${counts[1]}); $layers; $format"
[ "$failed" -eq 0 ] || status=1
exit "$status"
