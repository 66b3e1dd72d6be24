#!/usr/bin/env bash
# Configures and builds one preset (default: linux) into its folder outside the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-linux}"
shift || true
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" "$@"
