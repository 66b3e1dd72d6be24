#!/usr/bin/env bash
# Installs what Wisplets needs, builds it and opens the demo Wisplet (examples/demo): an
# extension file and a local page that use the page API (preferences pane, menu entries, a
# notification, the debug console). No network is needed.
#
# On a desktop the demo opens in a window of its own. Where there is no display (a server, a
# container, CI) it runs under Xvfb instead, in a private home folder, prints what it did
# and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
bash scripts/setup.sh
bash scripts/build.sh linux
build="$(dirname "$repo")/$(basename "$repo")-build/linux"
bin="$build/bin"

# The extension file names the demo page by its address, which depends on where this
# checkout is.
demo="$build/demo"
mkdir -p "$demo"
sed "s|@DEMO_PAGE_URL@|file://$repo/examples/demo/index.html|" examples/demo/demo.wsp.in \
  >"$demo/demo.wsp"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  echo "Opening the demo Wisplet ($demo/demo.wsp). Ctrl+Q ends it."
  exec "$bin/wisplets" "$demo/demo.wsp"
fi

echo "No display here: running the demo Wisplet under Xvfb."
home="$demo/home"
rm -rf "$home"
mkdir -p "$home"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" WISPLETS_SERVICE_HOST=""
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
for number in $(seq 80 120); do
  [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
done
export DISPLAY=":$number"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)

"$bin/wisplets" "$demo/demo.wsp" >"$demo/wisplets.log" 2>&1 &
program=$!
key='HKCU\Software\Veltrix\Wisplets\Wisplets'
window=""
for _ in $(seq 200); do
  window=$(xdotool search --name ' - Wisplets$' 2>/dev/null | head -n 1 || true)
  if [ -n "$window" ] && "$bin/wisplets-reg" query "$key" /s 2>/dev/null | grep -q 'values'; then
    break
  fi
  sleep 0.1
done
sleep 1  # let the page finish drawing
import -window root "$demo/screenshot.png"

echo "What the demo did:"
echo "  window:      $(xdotool getwindowname "$window" 2>/dev/null || echo '(none)')"
echo "  stored:"
"$bin/wisplets-reg" query "$key" /s | sed -n 's/^    /    /p'
echo "  the page asked for a notification and added two menu entries (see the screenshot)"
echo "Screenshot: $demo/screenshot.png"

xdotool key --window "$window" ctrl+q 2>/dev/null || kill "$program"
wait "$program" || true
