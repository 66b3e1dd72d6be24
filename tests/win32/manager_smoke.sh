#!/usr/bin/env bash
# The manager dialog of the real wisplets.exe under Wine on a private X display: it opens with
# a stored Wisplet in its list, a screenshot of it goes into the build folder, a right click on
# the Wisplet's row opens the row's menu (photographed beside it, SCREENSHOT with "-menu"), the
# Escape key closes the menu and leaves the dialog, and a second Escape closes the dialog with
# exit code 0. It runs in a Wine session of its own (with_display.sh).
#
# Usage: manager_smoke.sh PROGRAM SCREENSHOT   (WINEPREFIX: the prefix to copy)
set -euo pipefail

program="$1"
screenshot="$2"
# The script runs itself again inside the display with a third argument.
phase="${3:-outside}"
key='HKCU\Software\Veltrix\Wisplets\Wisplets\0123456789abcdef0123456789abcdef'

inside() {
  openbox >/dev/null 2>&1 &
  local wm=$!
  wine reg add "$key" /v name /t REG_SZ /d "Smoke Test Wisplet" /f >/dev/null
  wine reg add "$key" /v url /t REG_SZ /d "http://127.0.0.1:9/smoke" /f >/dev/null
  # No service host: the update check at start sends nothing anywhere.
  WISPLETS_SERVICE_HOST= wine "$program" &
  local pid=$!
  local status=0
  if ! timeout 30 xdotool search --sync --name '^My Wisplets$' >/dev/null; then
    echo "manager_smoke: the dialog did not appear" >&2
    kill "$pid" "$wm" 2>/dev/null || true
    return 1
  fi
  # Give the list a moment to draw its rows. Wine may replace the dialog's X window while it
  # is being shown, so the window is looked up again afterwards, and the key goes to whichever
  # of the windows of that name still exists.
  sleep 1
  import -window root "$screenshot"
  local window
  # The first row's middle, in the dialog's client area: the list starts 16 x 21 dialog units
  # in (about 28 x 37 pixels with the dialog's font) and its rows are 26 pixels high.
  window="$(xdotool search --name '^My Wisplets$' | tail -n 1)"
  xdotool mousemove --window "$window" 128 50 click 3
  sleep 1
  import -window root "${screenshot%.png}-menu.png"
  # The menu holds the keyboard: this Escape closes it, and the dialog stays.
  xdotool key Escape
  sleep 1
  if ! kill -0 "$pid" 2>/dev/null || ! xdotool search --name '^My Wisplets$' >/dev/null; then
    echo "manager_smoke: Escape closed the dialog: the row's menu was not open" >&2
    kill "$wm" 2>/dev/null || true
    return 1
  fi
  for window in $(xdotool search --name '^My Wisplets$'); do
    if xdotool key --window "$window" Escape 2>/dev/null; then break; fi
  done
  if ! timeout 20 tail --pid="$pid" -f /dev/null; then
    echo "manager_smoke: the dialog did not close on Escape" >&2
    kill "$pid" 2>/dev/null || true
  fi
  wait "$pid" || status=$?
  kill "$wm" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    echo "manager_smoke: the program ended with $status" >&2
    return 1
  fi
  echo "manager_smoke: opened, showed the row's menu, closed on Escape; screenshots in" \
    "$screenshot and ${screenshot%.png}-menu.png"
}

if [ "$phase" = inside ]; then
  inside
  exit $?
fi

here="$(dirname "${BASH_SOURCE[0]}")"
bash "$here/with_display.sh" "$(dirname "$screenshot")/manager-smoke-prefix" \
  bash "${BASH_SOURCE[0]}" "$program" "$screenshot" inside
