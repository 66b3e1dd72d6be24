#!/usr/bin/env bash
# Checks the page scripts in src/scripts: ECMAScript 3 syntax and rules (ESLint with the
# settings in tools/lint), and ASCII text only, since the program hands them to pages as
# narrow text. Installs the pinned ESLint with `npm ci` the first time. Exits non-zero on
# any problem.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -x tools/lint/node_modules/.bin/eslint ]; then
  npm ci --prefix tools/lint --no-audit --no-fund
fi

status=0
if LC_ALL=C grep -n -P '[^\x00-\x7F]' src/scripts/*.js; then
  echo "lint-js: the lines above hold non-ASCII bytes; write \\uXXXX escapes instead" >&2
  status=1
fi

# ESLint runs from the repository root: files outside the working folder of an explicit
# configuration would be skipped.
tools/lint/node_modules/.bin/eslint --config tools/lint/eslint.config.js --max-warnings 0 \
  src/scripts/*.js || status=1
exit "$status"
