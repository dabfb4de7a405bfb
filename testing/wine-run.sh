#!/usr/bin/env bash
# Runs one Windows executable under Wine: testing/wine-run.sh <build>/<dir>/<exe> [args...]
# The build folder is the grandparent of the executable (bin/, tests/ and benchbin/ sit in it).
set -u
exe=$(readlink -f "$1"); shift
B=$(dirname "$(dirname "$exe")")
. "$(dirname "$0")/wine-env.sh" "$B"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-run: no Wine prefix at $WINEPREFIX (./run test makes it)" >&2
  exit 2
fi
cd "$(dirname "$exe")"
exec wine "$exe" "$@"
