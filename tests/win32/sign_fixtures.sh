#!/usr/bin/env bash
# Signs a copy of a program with a self-signed code-signing certificate (openssl,
# osslsigncode), makes a tampered copy of that (one byte of its code changed after signing),
# and runs a command with their paths in WISPLETS_TEST_SIGNED_INSTALLER and
# WISPLETS_TEST_TAMPERED_INSTALLER. Without osslsigncode the command runs without them, and
# the tests that need them skip.
#
# Usage: sign_fixtures.sh FOLDER PROGRAM COMMAND [ARGUMENTS...]
set -euo pipefail

folder="$1"
program="$2"
shift 2
if ! command -v osslsigncode >/dev/null || ! command -v openssl >/dev/null; then
  echo "osslsigncode or openssl missing: no signed fixtures" >&2
  exec "$@"
fi
rm -rf "$folder"
mkdir -p "$folder"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Wisplets Test Signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$folder/key.pem" -out "$folder/cert.pem" \
  2>/dev/null
osslsigncode sign -certs "$folder/cert.pem" -key "$folder/key.pem" -h sha256 \
  -in "$program" -out "$folder/signed.exe" >/dev/null
cp "$folder/signed.exe" "$folder/tampered.exe"
# The first byte of the first section (the headers take the first 0x400 bytes): covered by the
# signature's digest.
byte=$(od -An -tu1 -j1024 -N1 "$folder/signed.exe" | tr -d ' ')
printf "\\x$(printf %02x $((255 - byte)))" |
  dd of="$folder/tampered.exe" bs=1 seek=1024 count=1 conv=notrunc 2>/dev/null
export WISPLETS_TEST_SIGNED_INSTALLER="$folder/signed.exe"
export WISPLETS_TEST_TAMPERED_INSTALLER="$folder/tampered.exe"
exec "$@"
