#!/usr/bin/env bash
# Checks cmake/wine-run-test.sh with a stand-in for wine: a SIGSEGV of Wine after a report of
# success counts as that report; every other ending keeps its exit code.
set -uo pipefail

runner="$(cd "$(dirname "$0")/../.." && pwd)/cmake/wine-run-test.sh"
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
# The stand-in prints its first argument's lines, then ends as its second argument says: a
# number is the exit code, "segv" a SIGSEGV of its own.
cat >"$fake/wine" <<'STANDIN'
#!/usr/bin/env bash
printf '%b' "$1"
if [ "$2" = segv ]; then kill -SEGV $$; fi
exit "$2"
STANDIN
chmod +x "$fake/wine"

passed='[==========] 1 test from 1 test suite ran. (2 ms total)\r\n[  PASSED  ] 1 test.\r\n'
failed='[  PASSED  ] 1 test.\r\n[  FAILED  ] 1 test, listed below:\r\n'
status=0
# output, how the stand-in ends, the exit code expected
while IFS='|' read -r output ending expected; do
  PATH="$fake:$PATH" bash "$runner" "$output" "$ending" >"$fake/out" 2>"$fake/err"
  got=$?
  if [ "$got" != "$expected" ]; then
    echo "FAIL: output '$output', ending $ending: exit $got, expected $expected" >&2
    status=1
  elif ! grep -qF "$(printf '%b' "$output" | head -1 | tr -d '\r')" "$fake/out"; then
    echo "FAIL: output '$output' did not pass through" >&2
    status=1
  fi
done <<CASES
$passed|0|0
$passed|segv|0
$passed|1|1
$failed|segv|139
[ RUN      ] T.Crashes\r\n|segv|139
[ RUN      ] T.Crashes\r\n|5|5
CASES
[ "$status" -eq 0 ] && echo "wine_run_test_check: all cases as expected"
exit "$status"
