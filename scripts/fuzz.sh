#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset: clang, libFuzzer, ASan and UBSan) and runs each
# for a bounded time from the seed corpus in fuzz/corpus, printing its executions and crashes.
# Fails when any target crashes; the input that did it is kept in the artifact folder printed.
#
#   bash scripts/fuzz.sh [SECONDS]     seconds per target: the argument, else
#                                      $WISPLETS_FUZZ_SECONDS, else 20 (CI's short form)
#   bash scripts/fuzz.sh 600           a long run by hand
#   WISPLETS_FUZZ_TARGETS="fuzz_placement" bash scripts/fuzz.sh   some targets only
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${WISPLETS_FUZZ_SECONDS:-20}}"
build="${WISPLETS_FUZZ_BUILD:-$(cd .. && pwd)/$(basename "$PWD")-build/fuzz}"
jobs="${WISPLETS_JOBS:-$(nproc)}"

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target wisplets_fuzzers -j "$jobs"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

# Every target fuzz/CMakeLists.txt builds, unless some are named.
targets="${WISPLETS_FUZZ_TARGETS:-$(sed -n 's/^  \(fuzz_[a-z_]*\))\{0,1\}$/\1/p' fuzz/CMakeLists.txt)}"
failed=0
printf '%-22s %12s %8s\n' target executions crashes
for target in $targets; do
  name="${target#fuzz_}"
  corpus="$work/$name"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -print_final_stats=1 -max_len=65536 -rss_limit_mb=2048
           -timeout=10 -artifact_prefix="$artifacts/$name-")
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  log="$work/$name.log"
  status=0
  # New inputs go to the first (temporary) folder; the seeds in the tree are only read.
  "$build/fuzz/$target" "${options[@]}" "$corpus" "fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  crashes=0
  if [ "$status" -ne 0 ]; then
    crashes=1
    failed=1
  fi
  printf '%-22s %12s %8s\n' "$target" "${runs:-?}" "$crashes"
  if [ "$status" -ne 0 ]; then
    echo "== $target failed (status $status); its report:"
    grep -v '^#' "$log" | tail -60
    ls "$artifacts"/"$name"-* 2>/dev/null || true
  fi
done
exit "$failed"
