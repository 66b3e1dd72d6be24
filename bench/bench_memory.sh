#!/usr/bin/env bash
# The memory the web-process memory limit and the sleep of hidden Wisplets save, on a private
# Xvfb desktop: one Wisplet on a page that allocates and frees 50 MB a second, with the limit
# (memory_limit_mb 500) and without it (0: WebKit's own), sampled over the run; and 10
# Wisplets of which 8 are hidden and sleep, against 10 of which 8 are hidden and stay awake.
# Prints figures; asserts nothing. The work is done by bench/memory_bench.py.
#
#   bench/bench_memory.sh [BUILD_DIR] [--quick] [--minutes M] [--limit MB]
#
# --quick: 2 minutes of churn per form (about 8 minutes in all); the default: 30 minutes each.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 -B "$here/memory_bench.py" "$@"
