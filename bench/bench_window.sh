#!/usr/bin/env bash
# Time from process start to a Wisplet's first page fully loaded (its load event reaching the
# loopback server), and the memory of one Wisplet after load (PSS summed over the program and
# its web processes), side by side with surf loading the same page, under Xvfb.
# Prints figures and the two ratios; asserts nothing.
#
# Usage: bench/bench_window.sh [BUILD_DIR] [RUNS]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$(dirname "$repo")/$(basename "$repo")-build/linux}
runs=${2:-5}
wisplets="$build/bin/wisplets"
[ -x "$wisplets" ] || { echo "no program at $wisplets (build the linux preset first)" >&2; exit 1; }
command -v surf >/dev/null || { echo "surf is missing (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d /tmp/wisplets-bench-window-XXXXXX)
cleanup() {
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

python3 "$repo/tests/fixtures/http_server.py" --root "$repo/bench/pages" --log "$work/log" \
  --port-file "$work/port" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
url="http://127.0.0.1:$(cat "$work/port")/load.html"

# PSS in kB of a process and all its descendants.
tree_pss() {
  local total=0 pid
  for pid in $(pstree -pT "$1" | grep -o '([0-9]*)' | tr -d '()'); do
    local kb
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# Runs one browser; prints "seconds pss_kB".
measure() {
  local home="$work/home-$RANDOM"
  mkdir -p "$home"
  local before
  before=$(grep -c '"/loaded' "$work/log" 2>/dev/null || true)
  local start end
  start=$(date +%s.%N)
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache WISPLETS_SERVICE_HOST= "$@" "$url" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 300); do
    [ "$(grep -c '"/loaded' "$work/log" 2>/dev/null || true)" -gt "${before:-0}" ] && break
    sleep 0.01
  done
  end=$(date +%s.%N)
  sleep 1  # let the page settle before reading memory
  local pss
  pss=$(tree_pss "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(echo "$end - $start" | bc) $pss"
}

declare -a wt wm st sm
for _ in $(seq "$runs"); do
  read -r t m < <(measure "$wisplets"); wt+=("$t"); wm+=("$m")
  read -r t m < <(measure surf); st+=("$t"); sm+=("$m")
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
w_time=$(median "${wt[@]}"); s_time=$(median "${st[@]}")
w_mem=$(median "${wm[@]}"); s_mem=$(median "${sm[@]}")
printf '%-10s %12s %14s\n' browser "load s" "PSS MB"
printf '%-10s %12.3f %14.1f\n' wisplets "$w_time" "$(echo "$w_mem / 1024" | bc -l)"
printf '%-10s %12.3f %14.1f\n' surf "$s_time" "$(echo "$s_mem / 1024" | bc -l)"
printf 'load time ratio wisplets/surf %.2f (target <= 1.0)\n' "$(echo "$w_time / $s_time" | bc -l)"
printf 'memory ratio wisplets/surf %.2f (target <= 0.8)\n' "$(echo "$w_mem / $s_mem" | bc -l)"
