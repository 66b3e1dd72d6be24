#!/usr/bin/env bash
# Installs what Wisplets needs, builds every target and runs every test: the unit tests, the
# Linux tests with real components, the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the Windows build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)

echo "== Linux build (warnings are errors) and tests"
bash scripts/build.sh linux-ci -j "$jobs"
ctest --preset linux-ci -j "$jobs"

echo "== Unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/build.sh sanitize -j "$jobs" --target wisplets_unit_tests
ctest --preset sanitize -j "$jobs"

echo "== Windows build and its tests under Wine"
bash scripts/test-win32.sh

echo "== Page scripts: ES3 lint and tests in Node"
bash scripts/test-js.sh

echo "== Formatting"
bash scripts/check-format.sh
