#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds one build tree: build.sh DIR [extra CMake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
jobs=${VL_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "$jobs"
