#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks every C++ source and header under ROOT (the repository by default) against ROOT's
# .clang-format, names each file that deviates and fails if there is one. In a git checkout
# the files are those git knows or would add; elsewhere every one outside the build trees.
# usage: check-format.sh [ROOT]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

# Another major version of clang-format lays some code out differently; the tree follows the
# one Debian 12 ships.
format=${VL_CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
[ -n "$format" ] || { echo "check-format: clang-format not found" >&2; exit 2; }

list_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h'
  else
    find . -mindepth 1 -type d \( -name 'build*' -o -name '.*' \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%P\0'
  fi
}

deviating=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue  # deleted but not yet staged
  "$format" --style=file --dry-run -Werror "$file" >/dev/null 2>&1 || deviating+=("$file")
done < <(list_sources | sort -z)

if [ ${#deviating[@]} -gt 0 ]; then
  echo "not formatted as .clang-format says ($("$format" --version | head -n 1)):"
  printf '  %s\n' "${deviating[@]}"
  echo "fix with: $format -i FILE..."
  exit 1
fi
echo "format: every file follows .clang-format"
