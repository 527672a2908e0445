#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the application icon resources/icons/vermilux.svg into the committed PNG sizes.
# Run it after changing the SVG; it needs rsvg-convert (Debian package librsvg2-bin), which the
# build does not, since the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" vermilux.svg --output "vermilux-$size.png"
done
