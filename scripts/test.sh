#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the full build with the
# widget tests offscreen, then the code without widgets again under ASan and UBSan.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
jobs=${VL_JOBS:-$(nproc 2>/dev/null || echo 2)}
export QT_QPA_PLATFORM=offscreen

scripts/build.sh build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_BENCH=ON
scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DVL_GUI=OFF -DVL_SANITIZE=ON

echo "== tests =="
ctest --test-dir build/test --output-on-failure --parallel "$jobs"
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure --parallel "$jobs"
