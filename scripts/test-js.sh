#!/usr/bin/env bash
# Lints the page scripts, then runs their tests in Node (tests/scripts/*.test.js): the
# scripts run in a fresh script context against a recording window.external and a small
# fake document.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/lint-js.sh
node --test tests/scripts/*.test.js
