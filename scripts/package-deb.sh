#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the programs (Release) and makes the Debian package
# build/package/vermilux_<version>_<architecture>.deb; dpkg-shlibdeps finds its dependencies.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DVL_TESTS=OFF
cpack -G DEB --config "$root/build/release/CPackConfig.cmake" -B "$root/build/package"
