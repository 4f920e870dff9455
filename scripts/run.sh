#!/usr/bin/env bash
# Installs what is missing, builds Lumelo and starts it. Arguments go to
# lumelo (for example a lumelo:// URL or an action such as `on`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target lumelo
exec build/bin/lumelo "$@"
