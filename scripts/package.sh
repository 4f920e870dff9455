#!/usr/bin/env bash
# Builds Lumelo's Debian package in Release: build-release/lumelo_VERSION_ARCH.deb.
# Only what the package holds is built (no tests), with Debian's hardening
# flags; CPack computes the library dependencies from the binaries.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --build

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The package manager brings this build's updates (LUMELO_UPDATES_BY_PACKAGE_MANAGER).
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DLUMELO_UPDATES_BY_PACKAGE_MANAGER=ON \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-release -j"$(nproc)" --target lumelo_installable
rm -f build-release/lumelo_*.deb
(cd build-release && cpack -G DEB >/dev/null)
ls build-release/lumelo_*.deb
