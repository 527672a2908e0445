#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package that building, testing and benchmarking need.
# Does nothing when they are all present; uses sudo when not run as root.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libgif-dev libpng-dev libpugixml-dev libexiv2-dev
  liblcms2-dev
  # the codecs of today's formats (libheif decodes HEVC through libde265)
  libwebp-dev libtiff-dev libavif-dev libheif-dev libde265-dev libjxl-dev libraw-dev
  fonts-dejavu-core fonts-liberation
  # the layer rule check
  python3
  # tests, sanitizers and fuzzing
  libgtest-dev libgmock-dev clang libclang-rt-14-dev
  # the format check
  clang-format git
  # the editor in a virtual display: tried by hand, and the window-icon test
  xvfb xdotool xclip xauth x11-utils
  # the printed PDF of the print preview tests: page count and rendering
  poppler-utils
  # installing and packaging: checking the desktop entry, the metadata and the manual pages,
  # and making the Debian package (dpkg-shlibdeps; CPack finds the programs with file)
  desktop-file-utils appstream groff-base dpkg-dev file
  # benchmarks and the tools they compare with
  libbenchmark-dev imagemagick graphicsmagick libvips-tools libjpeg-turbo-progs
  # the decoders and encoders the codec tests compare with and make their files with
  webp libtiff-tools libheif-examples libavif-bin libjxl-tools libraw-bin
  libimage-exiftool-perl
  # lcms2's own converters (jpgicc, tificc), which the colour management tests compare with
  liblcms2-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
