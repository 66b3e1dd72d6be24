#!/usr/bin/env bash
# The manager dialog with many Wisplets: how long ReadWispletList takes over 1,000 stored
# Wisplets with their icons (the read the list's poll makes every 2 seconds), and the CPU the
# open dialog uses while idle with those 1,000 Wisplets. Prints figures and the targets;
# asserts nothing. The work is done by bench/manager_bench.py (its opening comment says how).
#
#   bench/bench_manager.sh [BUILD_DIR] [--quick] [--count N]
#
# BUILD_DIR defaults to $WISPLETS_BUILD_DIR or the linux preset's folder; it must hold a built
# bin/wisplets and bench/bench_manager_list. --quick: a 10-second idle window; the default: 60.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 -B "$here/manager_bench.py" "$@"
