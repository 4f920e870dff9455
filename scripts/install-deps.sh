#!/usr/bin/env bash
# Installs every Debian 12 package Lumelo needs to build, run and test.
# This is the only place that names system packages. Safe to run again:
# it installs only what is missing. Works as root or through sudo.
# With --packaging it also installs the tools that check the Debian package;
# with --build, only what building the package needs (scripts/package.sh).
set -euo pipefail

# What building the package takes: the compiler, the libraries, the tools the
# build runs, and the test frameworks that configuring looks for (the package
# build compiles no test).
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libsystemd-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxcb1-dev
  libpulse-dev libsndfile1-dev
  help2man librsvg2-bin python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
)

PACKAGES=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config git
  clang clang-format libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # core and the hook tool
  nlohmann-json3-dev libsystemd-dev dbus dbus-daemon
  # application
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxcb1-dev
  # audio
  libpulse-dev pulseaudio pulseaudio-utils libsndfile1-dev sox aubio-tools
  # desktop and screenshots
  xvfb xauth xdg-utils libglib2.0-bin xdotool x11-utils
  # a real window manager and taskbar for the presence tests
  openbox xfce4-panel
  # manual pages (from each program's --help) and the icon's PNG sizes
  help2man librsvg2-bin
  # update checks and feedback: the tests make certificates and serve HTTPS
  openssl
  # plots and measurement scripts
  python3 python3-numpy gnuplot-nox
  # the agents suite: the coding agents come from the npm registry
  nodejs tmux
  # agents on other machines: the tests forward the agents socket over a real sshd
  openssh-server openssh-client
)
case "${1:-}" in
  --build) PACKAGES=("${BUILD_PACKAGES[@]}") ;;
  # what a distribution checks a package with
  --packaging) PACKAGES+=(lintian desktop-file-utils appstream man-db) ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Debian's nodejs comes without npm; other builds of nodejs bring their own
# (and conflict with Debian's npm package).
if [ "${1:-}" != "--build" ] && ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
