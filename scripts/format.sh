#!/usr/bin/env bash
# Formats every C++ source of the project in place: the folders of
# cmake/SourceFolders.cmake, which the format check covers too.
set -euo pipefail
cd "$(dirname "$0")/.."
read -r -a dirs < <(sed -n 's/^set(LUMELO_SOURCE_FOLDERS \(.*\))$/\1/p' cmake/SourceFolders.cmake)
find "${dirs[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r clang-format -i
