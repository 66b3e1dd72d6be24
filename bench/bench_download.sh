#!/usr/bin/env bash
# Download throughput and peak memory of the program's DownloadUrlToFile (bench_download)
# beside `curl -o`, both fetching the same generated body from the loopback test server in the
# same run, for a 256 MiB and a 1 GiB body. Targets: at least 0.9 of curl's throughput, and a
# peak memory below 20 MB that does not grow with the body.
#
#   bash bench/bench_download.sh [BUILD_DIR]
#
# BUILD_DIR defaults to $WISPLETS_BUILD_DIR or the linux preset's folder; it must hold a built
# bench/bench_download. BENCH_RUNS (default 3) sets the runs per tool and size; the median
# counts. Both tools are timed from the outside, process start included, and their peak
# memory is the maximum resident set size that /usr/bin/time reports.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${WISPLETS_BUILD_DIR:-$(dirname "$repo")/$(basename "$repo")-build/linux}}
bench="$build/bench/bench_download"
runs=${BENCH_RUNS:-3}
if [ ! -x "$bench" ]; then
  echo "bench_download is not built in $build (cmake --build <build> --target bench_download)" >&2
  exit 1
fi
for tool in curl python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d /tmp/wisplets-bench-XXXXXX)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

python3 "$here/../tests/fixtures/http_server.py" --port-file "$work/port" --max-seconds 1200 \
  >/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "the test server did not start" >&2; exit 1; }
port=$(cat "$work/port")

# Runs one download; prints "seconds max_rss_kib".
measure() {
  local out=$1
  shift
  rm -f "$out"
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(( end - start )) $(tail -n 1 "$work/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-9s %-10s %12s %14s\n' "body" "tool" "MiB/s" "peak RSS MiB"
summary=()
for size in 268435456 1073741824; do
  url="http://127.0.0.1:$port/bytes/$size"
  : >"$work/ours.times"; : >"$work/curl.times"; : >"$work/ours.rss"; : >"$work/curl.rss"
  for _ in $(seq "$runs"); do
    # Alternate the tools so that neither always meets a warm or a cold page cache.
    read -r ns rss < <(measure "$work/ours.bin" "$bench" "$url" "$work/ours.bin")
    echo "$ns" >>"$work/ours.times"; echo "$rss" >>"$work/ours.rss"
    read -r ns rss < <(measure "$work/curl.bin" curl -sS --fail-with-body -o "$work/curl.bin" "$url")
    echo "$ns" >>"$work/curl.times"; echo "$rss" >>"$work/curl.rss"
  done
  for file in ours.bin curl.bin; do
    got=$(stat -c %s "$work/$file")
    [ "$got" -eq "$size" ] || { echo "$file holds $got bytes, not $size" >&2; exit 1; }
  done
  cmp -s "$work/ours.bin" "$work/curl.bin" || { echo "the two downloads differ" >&2; exit 1; }
  rm -f "$work/ours.bin" "$work/curl.bin"

  label="$(( size >> 20 )) MiB"
  ours_ns=$(median <"$work/ours.times"); curl_ns=$(median <"$work/curl.times")
  ours_rss=$(sort -n "$work/ours.rss" | tail -n 1); curl_rss=$(sort -n "$work/curl.rss" | tail -n 1)
  awk -v s="$size" -v o="$ours_ns" -v c="$curl_ns" -v orss="$ours_rss" -v crss="$curl_rss" \
      -v label="$label" 'BEGIN {
    printf "%-9s %-10s %12.0f %14.1f\n", label, "wisplets", s / 1048576 / (o / 1e9), orss / 1024
    printf "%-9s %-10s %12.0f %14.1f\n", label, "curl -o", s / 1048576 / (c / 1e9), crss / 1024
  }'
  summary+=("$label $ours_ns $curl_ns $ours_rss")
done

echo
for line in "${summary[@]}"; do
  read -r amount unit ours_ns curl_ns ours_rss <<<"$line"
  awk -v o="$ours_ns" -v c="$curl_ns" -v r="$ours_rss" -v label="$amount $unit" 'BEGIN {
    ratio = c / o
    printf "%-9s throughput ratio wisplets/curl %.2f (target >= 0.90: %s); peak memory %.1f MB (target < 20 MB: %s)\n",
      label, ratio, (ratio >= 0.9 ? "met" : "MISSED"), r * 1024 / 1e6, (r * 1024 < 20e6 ? "met" : "MISSED")
  }'
done
