#!/usr/bin/env bash
# Installs what Wisplets needs, builds it and runs its main job. Until the Wisplet window
# lands, the main job registers the program for the current user (desktop entry, wisplets://
# links, start at log-on) and says what it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh linux
repo="$(pwd)"
bin="$(dirname "$repo")/$(basename "$repo")-build/linux/bin"
"$bin/wisplets" -RegServer
echo "Built: $bin/wisplets (try: $bin/wisplets --help, $bin/wisplets-reg query 'HKCU\\Software\\Veltrix\\Wisplets')"
