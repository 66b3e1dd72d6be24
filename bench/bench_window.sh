#!/usr/bin/env bash
# Site windows as a user starts them, beside surf, Epiphany's web-app mode and a bare-view
# floor program, on a private Xvfb desktop: start time to the page's load event (first window,
# and a second one started while the first runs) and the memory of 1, 5 and 10 windows.
# Prints figures with their spread over rounds and the targets; asserts nothing. The work is
# done by bench/window_bench.py (its opening comment says how it measures).
#
#   bench/bench_window.sh [BUILD_DIR] [--quick] [--rounds N] [--timeout S] [--settle S]
#
# BUILD_DIR defaults to $WISPLETS_BUILD_DIR or the linux preset's folder; it must hold a built
# bin/wisplets and bench/bench_floor. --quick: 2 rounds of 1 and 5 windows (about 4 minutes);
# the default: 5 rounds of 1, 5 and 10 windows (about 20 minutes).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 -B "$here/window_bench.py" "$@"
