#!/usr/bin/env bash
# Installs what Wisplets needs, builds it and opens the demo Wisplet (examples/demo): an
# extension file and a local page that use the page API (preferences pane, menu entries, a
# notification, the debug console). No network is needed.
#
# On a desktop the demo opens in a window of its own. Where there is no display (a server, a
# container, CI) it runs under Xvfb instead, in a private home folder, prints what it did,
# saves a screenshot and ends by itself (scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh linux
exec bash scripts/demo.sh "$(dirname "$(pwd)")/$(basename "$(pwd)")-build/linux"
