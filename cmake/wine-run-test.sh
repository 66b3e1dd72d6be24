#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest (the cross build's emulator) and passes its
# output and exit code through, with one exception: Wine's own loader process is now and then
# killed by SIGSEGV while it tears down a test program that has already ended (about one run
# in a hundred of a program that loads a type library, with nothing in Wine's error log). When
# that happens after GoogleTest's report says every test passed and none failed, the run is
# counted by that report, and the crash is said on the test's output. A crash of the program
# itself is a Windows exception, which Wine turns into an exit code, not into a signal.
#
# Usage: wine-run-test.sh PROGRAM.exe [ARGUMENTS...]
set -uo pipefail

report="$(mktemp)"
trap 'rm -f "$report"' EXIT
wine "$@" | tee "$report"
status=${PIPESTATUS[0]}
if [ "$status" -eq 139 ] && grep -q '^\[  PASSED  \]' "$report" &&
  ! grep -q '^\[  FAILED  \]' "$report"; then
  echo "wine-run-test: Wine was killed by SIGSEGV after the program reported success;" \
    "the report counts" >&2
  exit 0
fi
exit "$status"
