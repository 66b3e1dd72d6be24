#!/usr/bin/env bash
# Opens the demo Wisplet (examples/demo) with the programs of an existing build folder:
#
#   bash scripts/demo.sh BUILD_DIR [OUTPUT_DIR]
#
# On a desktop the demo opens in a window of its own. Where there is no display (a server, a
# container, CI=1), it runs under a private Xvfb with openbox and a session bus of its own,
# in a private home folder, prints what the page did, saves a screenshot, ends the program
# through its Exit command (SIGTERM) and checks that the placement was saved. The last line
# says whether the demo worked; the exit status is 0 when it did and 1 when it did not.
#
# Everything the demo writes (the extension file, the home folder, the log, the screenshot)
# goes to OUTPUT_DIR, by default BUILD_DIR/demo; nothing is written into the source tree.
set -euo pipefail

# How long the window may take to appear with the page's first stored values, and how long
# the program may take to end after it was asked to. Generous: a loaded machine is slow.
readonly kWindowWaitSeconds=90
readonly kExitWaitSeconds=30
# The status with which the program ends through its Exit command (32776, of which the shell
# sees the low byte).
readonly kExitStatus=8

fail() {
  echo "demo: FAILED: $*" >&2
  exit 1
}

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: bash scripts/demo.sh BUILD_DIR [OUTPUT_DIR]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" 2>/dev/null && pwd) || fail "no build folder at $1"
bin="$build/bin"
for program in wisplets wisplets-reg; do
  [ -x "$bin/$program" ] || fail "$bin/$program is missing: build the programs first"
done
out="${2:-$build/demo}"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# A build with the sanitizers (the `sanitize` preset): WebKit's web processes load the
# program's extension only with the sanitizer runtimes preloaded, as tests/e2e/harness.py does.
program_env=()
if grep -q '^WISPLETS_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  runtimes=""
  for library in libasan.so libubsan.so; do
    path=$("${compiler:-c++}" -print-file-name="$library")
    [ -e "$path" ] && runtimes="$runtimes $(realpath "$path")"
  done
  program_env=(LD_PRELOAD="${runtimes# }" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
               UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
fi

# The extension file names the demo page by its address, which depends on where this
# checkout is.
sed "s|@DEMO_PAGE_URL@|file://$repo/examples/demo/index.html|" \
  "$repo/examples/demo/demo.wsp.in" >"$out/demo.wsp"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  echo "Opening the demo Wisplet ($out/demo.wsp). Ctrl+Q ends it."
  code=0
  env "${program_env[@]}" "$bin/wisplets" "$out/demo.wsp" || code=$?
  # A Wisplets host that already runs on this desktop takes the demo over: this start then
  # ends at once with 0, and the window lives on in the host.
  if [ "$code" -eq 0 ]; then
    echo "demo: OK: the running Wisplets host opened the demo Wisplet"
    exit 0
  fi
  [ "$code" -eq "$kExitStatus" ] || fail "the program ended with status $code"
  echo "demo: OK: the demo Wisplet ended through Exit"
  exit 0
fi

echo "No display here: running the demo Wisplet under Xvfb."
home="$out/home"
rm -rf "$home"
mkdir -p "$home"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" WISPLETS_SERVICE_HOST=""
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
log="$out/wisplets.log"
rm -f "$log" "$out/screenshot.png"

# True while the process runs; a child that has ended but was not waited for yet (a zombie)
# counts as ended.
running() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# Every helper started here ends on every way out of the script, the program first.
program=""
helpers=()
bus_pid=""
cleanup() {
  local pid
  if [ -n "$program" ] && running "$program"; then kill -KILL "$program" 2>/dev/null || true; fi
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  for pid in "${helpers[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

show_log() {
  echo "The program's log ($log):" >&2
  if [ -s "$log" ]; then sed 's/^/  | /' "$log" >&2; else echo "  (empty)" >&2; fi
}

# Runs the command that follows every tenth of a second until it succeeds (status 0) or
# fails for good (status 2), for at most $1 seconds; returns its last status.
poll() {
  local deadline=$((SECONDS + $1)) status
  shift
  while :; do
    status=0
    "$@" || status=$?
    if [ "$status" -eq 0 ] || [ "$status" -eq 2 ] || [ "$SECONDS" -ge "$deadline" ]; then
      return "$status"
    fi
    sleep 0.1
  done
}

# Xvfb picks a free display itself and writes its number to the file (-displayfd), so demos
# and tests started side by side never share a display.
display_file="$out/display"
: >"$display_file"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
helpers+=($!)
poll 20 grep -q '^[0-9][0-9]*$' "$display_file" || fail "Xvfb did not start"
DISPLAY=":$(cat "$display_file")"
export DISPLAY
poll 20 xdpyinfo >/dev/null 2>&1 || fail "the display $DISPLAY does not answer"

bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) ||
  fail "no session bus could be started"
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
export DBUS_SESSION_BUS_ADDRESS
bus_pid=$(sed -n 2p <<<"$bus")

# The window manager is ready when it has claimed the screen. On a busy machine an openbox now
# and then never gets that far; a fresh one does, so it is given a few tries.
wm_ready() { grep -q 'WINDOW' <<<"$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)"; }
: >"$out/openbox.log"
wm_started=""
for _ in 1 2 3; do
  openbox --sm-disable >>"$out/openbox.log" 2>&1 &
  wm_pid=$!
  helpers+=("$wm_pid")
  if poll 20 wm_ready; then
    wm_started=yes
    break
  fi
  kill "$wm_pid" 2>/dev/null || true
done
if [ -z "$wm_started" ]; then
  sed 's/^/  openbox: /' "$out/openbox.log" >&2
  fail "openbox did not start"
fi

env "${program_env[@]}" "$bin/wisplets" "$out/demo.wsp" >"$log" 2>&1 &
program=$!
key='HKCU\Software\Veltrix\Wisplets\Wisplets'
# The demo's stored values (read whole, so that a pipe's early end cannot fail the check).
stored() { "$bin/wisplets-reg" query "$key" /s 2>/dev/null || true; }
window=""
# The demo is ready when its window is shown and the page has stored its preferences.
demo_ready() {
  running "$program" || return 2
  window=$(xdotool search --name ' - Wisplets$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && grep -q '^    values ' <<<"$(stored)"
}
status=0
poll "$kWindowWaitSeconds" demo_ready || status=$?
if [ "$status" -eq 2 ]; then
  code=0
  wait "$program" || code=$?
  program=""
  show_log
  fail "the program ended with status $code before its window appeared"
elif [ "$status" -ne 0 ]; then
  show_log
  if [ -z "$window" ]; then
    fail "no demo window appeared within ${kWindowWaitSeconds}s"
  fi
  fail "the demo page stored no preferences within ${kWindowWaitSeconds}s"
fi
sleep 1 # let the page finish drawing before the screenshot
import -window root "$out/screenshot.png" || fail "no screenshot could be taken"

echo "What the demo did:"
echo "  window:      $(xdotool getwindowname "$window" 2>/dev/null || echo '(none)')"
echo "  stored:"
sed -n 's/^    /    /p' <<<"$(stored)"
echo "  the page asked for a notification and added two menu entries (see the screenshot)"
echo "Screenshot: $out/screenshot.png"

# SIGTERM runs the program's own Exit command: the placement is saved and the web processes
# end with the window. A synthetic key press (xdotool key --window) would not do: GTK ignores
# sent events.
kill -TERM "$program" 2>/dev/null || true
ended() { ! running "$program"; }
poll "$kExitWaitSeconds" ended ||
  fail "the program did not end within ${kExitWaitSeconds}s of being asked to"
code=0
wait "$program" || code=$?
program=""
if [ "$code" -ne "$kExitStatus" ]; then
  show_log
  fail "the program ended with status $code, not through its Exit command ($kExitStatus)"
fi
grep -q '^    dim ' <<<"$(stored)" ||
  fail "the program ended but saved no window placement"
echo "demo: OK: the demo Wisplet ran, stored its preferences and ended through Exit"
