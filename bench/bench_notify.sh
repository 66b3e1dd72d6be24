#!/usr/bin/env bash
# Memory of a Wisplet before and after 100 notification popups came and went (target: growth
# under 20 MB), on a private Xvfb desktop. Prints figures; asserts nothing. The work is done by
# bench/notify_bench.py (its opening comment says how it measures).
#
#   bench/bench_notify.sh [BUILD_DIR] [--count N] [--rounds R] [--settle S] [--quick]
#
# BUILD_DIR defaults to $WISPLETS_BUILD_DIR or the linux preset's folder; it must hold a built
# bin/wisplets. The default: 3 rounds of 100 notifications (about 5 minutes); --quick: one
# round of 20 (about a minute).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 -B "$here/notify_bench.py" "$@"
