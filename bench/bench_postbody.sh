#!/usr/bin/env bash
# getPostBody over 1 GiB of dropped files (four files of 256 MiB of random bytes): the time to
# build and deliver the body (bench_postbody) beside the time of `cat FILES > /dev/null` over the
# same files in the same run, and the peak memory beside the body's size. Targets: within 1.5
# times cat's time, and a peak of at most 2.2 times the body.
#
#   bash bench/bench_postbody.sh [BUILD_DIR]
#
# BUILD_DIR defaults to $WISPLETS_BUILD_DIR or the linux preset's folder; it must hold a built
# bench/bench_postbody. BENCH_RUNS (default 3) sets the runs of each; the median counts. The
# files are read once before the runs, so both read them from the page cache. BENCH_MIB (default
# 256) sets the size of each file. Run it by hand: it needs 1 GiB of disk in the temporary folder
# and about 3 GiB of memory.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${WISPLETS_BUILD_DIR:-$(dirname "$repo")/$(basename "$repo")-build/linux}}
bench="$build/bench/bench_postbody"
runs=${BENCH_RUNS:-3}
mib=${BENCH_MIB:-256}
if [ ! -x "$bench" ]; then
  echo "bench_postbody is not built in $build (cmake --build <build> --target bench_postbody)" >&2
  exit 1
fi
for tool in python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wisplets-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
files=()
for i in 1 2 3 4; do
  head -c "$((mib << 20))" /dev/urandom > "$work/drop$i.bin"
  files+=("$work/drop$i.bin")
done
cat "${files[@]}" > /dev/null

results="$work/results"
: > "$results"
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  cat "${files[@]}" > /dev/null
  end=$(date +%s.%N)
  echo "cat $(python3 -c "print($end - $start)")" >> "$results"
  /usr/bin/time -f "%M" -o "$work/rss" "$bench" "${files[@]}" > "$work/line"
  echo "body $(cat "$work/line") $(cat "$work/rss")" >> "$results"
done

python3 - "$results" "$((4 * mib << 20))" <<'PY'
import json, statistics, sys
cat, body = [], []
for line in open(sys.argv[1]):
    kind, rest = line.split(" ", 1)
    if kind == "cat":
        cat.append(float(rest))
    else:
        figures, maxrss = rest.rsplit(" ", 1)
        entry = json.loads(figures)
        entry["maxrss_bytes"] = int(maxrss) * 1024
        body.append(entry)
files = int(sys.argv[2])
cat_s = statistics.median(cat)
total_s = statistics.median(e["total_seconds"] for e in body)
build_s = statistics.median(e["build_seconds"] for e in body)
size = body[0]["body_bytes"]
peak = statistics.median(max(e["peak_bytes"], e["maxrss_bytes"]) for e in body)
print("files:              %d bytes in 4 files" % files)
print("body:               %d bytes (shared memory file: %s)" % (size, body[0]["shared"]))
print("cat > /dev/null:    %.3f s (median of %d)" % (cat_s, len(cat)))
print("getPostBody build:  %.3f s" % build_s)
print("build and deliver:  %.3f s = %.2f x cat (target at most 1.5)" % (total_s, total_s / cat_s))
print("build alone:        %.2f x cat" % (build_s / cat_s))
print("peak memory:        %.0f MiB = %.2f x the body (target at most 2.2)"
      % (peak / 2**20, peak / size))
PY
