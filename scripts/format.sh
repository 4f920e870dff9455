#!/usr/bin/env bash
# Formats every C++ source of the project in place.
set -euo pipefail
cd "$(dirname "$0")/.."
dirs=()
for d in core platform app hook widgets tools bench fuzz; do
  [ -d "$d" ] && dirs+=("$d")
done
find "${dirs[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r clang-format -i
