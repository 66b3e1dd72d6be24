#!/usr/bin/env bash
# Runs a command under Wine on a private X display, in a Wine session of its own.
#
# A Wine session draws on the display its first process had, and the other tests of the run
# share the prefix's session without any display, so windows made there never reach X. The
# command therefore gets a light copy of the prefix (its registry files, with drive C:
# shared) in SESSION, whose session starts inside the display. SESSION is removed afterwards.
#
# Usage: with_display.sh SESSION COMMAND [ARGUMENTS...]   (WINEPREFIX: the prefix to copy)
set -euo pipefail

session="$1"
shift
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
rm -rf "$session"
mkdir -p "$session/dosdevices"
cp "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg "$WINEPREFIX"/userdef.reg \
  "$WINEPREFIX"/.update-timestamp "$session/"
ln -s "$WINEPREFIX/drive_c" "$session/dosdevices/c:"
ln -s / "$session/dosdevices/z:"
cleanup() {
  WINEPREFIX="$session" wineserver -k 2>/dev/null || true
  rm -rf "$session"
}
trap cleanup EXIT
WINEPREFIX="$session" xvfb-run -a -s "-screen 0 1024x768x24" "$@"
