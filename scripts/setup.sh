#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Wisplets needs.
# Safe to run again: it checks what is present first and runs `apt-get update` only when
# something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  libsqlite3-dev libglib2.0-dev libcurl4-openssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libpugixml-dev
  # unit tests (Debian's GoogleTest; its sources in /usr/src/googletest also build with mingw)
  googletest libgtest-dev libgmock-dev
  # Windows cross build and its tests under Wine
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-tools wine wine32:i386
  # Linux functional tests and benchmarks
  xvfb xauth xdotool x11-utils openbox dbus dbus-x11 desktop-file-utils ca-certificates openssl
  python3 sqlite3 surf epiphany-browser curl psmisc bc time imagemagick
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi

# The page scripts' lint and tests run in Node.js with npm. A machine that has them (from any
# source) keeps its own; otherwise Debian's are installed.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ] && [ -z "${need_update:-}" ]; then
  echo "setup: every package is present"
  exit 0
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
