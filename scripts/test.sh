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
ci_build="$(cd .. && pwd)/$(basename "$PWD")-build/linux-ci"
rm -f "$ci_build/store-crash-figures.txt"
ctest --preset linux-ci -j "$jobs"
echo "== Store crash consistency figures"
cat "$ci_build/store-crash-figures.txt" 2>/dev/null || echo "(none: the store crash test did not run)"

echo "== Soak, short form (python3 bench/soak.py for the 10-minute one)"
WISPLETS_BUILD_DIR="$ci_build" python3 -B bench/soak.py --seconds "${WISPLETS_SOAK_SECONDS:-120}"

echo "== Unit tests and end-to-end tests with AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/build.sh sanitize -j "$jobs" --target wisplets_unit_tests wisplets wisplets-reg \
  wisplets-ui wisplets-webext
ctest --preset sanitize -j "$jobs"
# A subset of the end-to-end suite: the page interface through the web process extension and
# the pages that attack it (the README's test section runs all of it).
ctest --test-dir "$(cd .. && pwd)/$(basename "$PWD")-build/sanitize" -j "$jobs" \
  --output-on-failure -R '^e2e\.(test_page_interface|test_hostile_pages)$'

echo "== Fuzz targets, a short run each (scripts/fuzz.sh SECONDS for a long one)"
bash scripts/fuzz.sh "${WISPLETS_FUZZ_SECONDS:-20}"

echo "== Windows build and its tests under Wine"
bash scripts/test-win32.sh

echo "== Page scripts: ES3 lint and tests in Node"
bash scripts/test-js.sh

echo "== Formatting"
bash scripts/check-format.sh
