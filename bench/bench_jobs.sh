#!/usr/bin/env bash
# What a windowless job costs a process: wall time and peak memory of `wisplets --version`,
# `wisplets -install` against a loopback service host and `wisplets-reg query`, beside curl
# making the same request and /bin/true. Prints figures with their spread and the targets;
# asserts nothing. The work is done by bench/jobs_bench.py (its opening comment says how).
#
#   bench/bench_jobs.sh [BUILD_DIR] [--quick] [--runs N]
#
# BUILD_DIR defaults to $WISPLETS_BUILD_DIR or the linux preset's folder; it must hold a built
# bin/wisplets and bin/wisplets-reg. --quick: 10 runs per command; the default: 30.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 -B "$here/jobs_bench.py" "$@"
