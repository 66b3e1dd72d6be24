#!/usr/bin/env bash
# Builds the Windows preset (mingw-w64 i686) and runs its tests (labels "unit" and "win32")
# under Wine, in a private 32-bit Wine prefix inside the build folder. Runs without a display
# and without questions, also as root; exits non-zero when the build or any test fails.
#
# Usage: scripts/test-win32.sh [extra ctest arguments, e.g. -R Registry]
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The preset's binaryDir, beside the source tree; WISPLETS_WIN32_BUILD names another build
# folder (configured here with the same tool chain) for work beside the preset's.
build="${WISPLETS_WIN32_BUILD:-$(dirname "$repo")/$(basename "$repo")-build/win32}"

cd "$repo"
if [ -n "${WISPLETS_WIN32_BUILD:-}" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DWISPLETS_WERROR=ON
  cmake --build "$build"
else
  cmake --preset win32
  cmake --build --preset win32
fi

# Everything Wine does from here on stays in this prefix: the tests never see the user's own
# ~/.wine. mscoree and mshtml are disabled so that Wine never asks to install Mono or Gecko.
export WINEARCH=win32
export WINEPREFIX="${build}/wine-prefix"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

# Marks a prefix whose set-up finished; a prefix without it (an interrupted set-up) is made anew.
ready="${WINEPREFIX}/.wisplets-prefix-ready"
if [ ! -f "$ready" ]; then
  echo "test-win32: creating the Wine prefix ${WINEPREFIX}"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i
  # Disabling mshtml also skips its registration, which is what fills
  # HKCR\MIME\Database\Content Type on Windows. Register it once, without a display and with
  # the add-on installer (appwiz.cpl) disabled, so that no Gecko download is offered.
  env -u DISPLAY -u WAYLAND_DISPLAY WINEDLLOVERRIDES="mscoree=;appwiz.cpl=" \
    wine regsvr32 /s mshtml.dll
  # A crashing test program must end with its report on the console, not wait at a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
  # The wineserver writes the registry to disk when it ends.
  wineserver -w
  touch "$ready"
fi

# Ends this prefix's wineserver (and with it any test process left behind) when the script
# ends, so nothing of the run stays alive. It only touches this prefix.
stop_wine() {
  timeout 30 wineserver -w || wineserver -k || true
}
trap stop_wine EXIT

# Wine's console output ends lines with CR LF; the log reads better without the CR.
status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 300 --parallel "$(nproc)" "$@" 2>&1 | sed 's/\r$//' ||
  status=$?
exit "$status"
