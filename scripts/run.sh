#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the editor (Release) and starts it with the given arguments:
#   scripts/run.sh [-NoSplash] [pictures...] [directory]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DVL_TESTS=OFF
exec "$root/build/release/app/vermilux" "$@"
