#!/usr/bin/env bash
# Has the test program write a shortcut through the Windows shell (under Wine), then reads it
# with lnkinfo and checks the target, the arguments, the description and the icon.
#
# Usage: lnk_reader.sh TEST_PROGRAM TARGET_PROGRAM FOLDER
set -euo pipefail

tests="$1"
target="$2"
folder="$3"
rm -rf "$folder"
mkdir -p "$folder"

WISPLETS_SHORTCUT_EXPORT_DIR="$folder" bash "$(dirname "$0")/../../cmake/wine-run-test.sh" "$tests" \
  --gtest_filter=ShortcutExportTest.WritesTheShortcutForOtherReaders | sed 's/\r$//'
link="$folder/Export Test.lnk"
[ -f "$link" ] || { echo "lnk_reader: no shortcut was written" >&2; exit 1; }

info="$(lnkinfo "$link")"
echo "$info"
status=0
expect() {
  local label="$1" value="$2"
  # lnkinfo prints "<label><padding>: <value>"; the path texts are compared without case.
  if ! grep -iqE "^[[:space:]]*${label}[[:space:]]*: ${value}\$" <<<"$info"; then
    echo "lnk_reader: expected ${label} '${value}'" >&2
    status=1
  fi
}
windows_path() { echo "Z:${1//\//\\}"; }
escape() { sed 's/[][\\.*^$?+(){}|]/\\&/g' <<<"$1"; }
expect "Description" "$(escape "Export Test Wisplet")"
expect "Command line arguments" "$(escape "http://example.invalid/inbox?x=1&y=2")"
expect "Icon location" "$(escape "$(windows_path "$folder")\\icon-cache\\0123abcd.ico")"
expect "Local path" "$(escape "$(windows_path "$target")")"
exit "$status"
