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
  # fuzz targets (libFuzzer and the sanitizer runtimes come with Debian's clang)
  clang libclang-rt-dev
  # the notification-area menu exported to panels (com.canonical.dbusmenu)
  libdbusmenu-glib-dev
  # unit tests (Debian's GoogleTest; its sources in /usr/src/googletest also build with mingw)
  googletest libgtest-dev libgmock-dev
  # Windows cross build and its tests under Wine
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-tools wine wine32:i386
  # the IDL files widl compiles the type library against, and lnkinfo to read shortcuts back
  libwine-dev liblnk-utils
  # Authenticode signing of throwaway installers for the signature-check tests
  osslsigncode
  # the Windows icons are drawn from the SVG artwork by the build (imagemagick, below, packs them)
  librsvg2-bin
  # Linux functional tests and benchmarks
  xvfb xauth xdotool x11-utils openbox dbus dbus-x11 desktop-file-utils ca-certificates openssl
  python3 sqlite3 surf epiphany-browser curl psmisc bc time imagemagick
  # tray tests: an XEmbed tray for Xvfb, and GLib from Python for a stand-in panel on D-Bus
  trayer python3-gi
  # badge and mute tests: dbus-monitor for the dock's count, GNOME's notification settings
  dbus-bin gsettings-desktop-schemas
  # the spell checker's dictionary for the tests of spell checking (Enchant reads Hunspell's)
  hunspell-en-us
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

# The Windows build compiles pugixml from its source (cmake/Pugixml.cmake): Debian's source
# package, fetched once through a temporary deb-src entry that is removed again.
pugixml_source=/usr/local/src/pugixml
install_pugixml_source() {
  [ -f "$pugixml_source/pugixml.cpp" ] && return 0
  echo "setup: fetching pugixml's source into $pugixml_source"
  local list=/etc/apt/sources.list.d/wisplets-pugixml-src.sources
  local work
  work="$(mktemp -d)"
  chmod 755 "$work"  # apt fetches as its own user
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
    $SUDO tee "$list" >/dev/null
  $SUDO apt-get update -qq -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- \
    -o APT::Get::List-Cleanup=0
  (cd "$work" && apt-get source --download-only -qq pugixml && tar xzf pugixml_*.orig.tar.gz)
  $SUDO rm -f "$list"
  $SUDO mkdir -p "$pugixml_source"
  $SUDO cp "$work"/pugixml-*/src/pugixml.cpp "$work"/pugixml-*/src/pugixml.hpp \
    "$work"/pugixml-*/src/pugiconfig.hpp "$work"/pugixml-*/LICENSE.md "$pugixml_source/"
  rm -rf "$work"
}

if [ ${#missing[@]} -eq 0 ] && [ -z "${need_update:-}" ]; then
  install_pugixml_source
  echo "setup: every package is present"
  exit 0
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
install_pugixml_source
