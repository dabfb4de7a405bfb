#!/usr/bin/env bash
# Runs every benchmark: testing/run-bench.sh <windows build> <native release build> [name filter]
set -u
B=$1; NB=$2; filter=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-prefix.sh" "$B" || exit 2
. "$here/wine-env.sh" "$B"
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null' EXIT
found=0
for exe in "$NB"/benchbin/* "$B"/benchbin/*.exe; do
  [ -x "$exe" ] || [ "${exe%.exe}" != "$exe" ] || continue
  [ -f "$exe" ] || continue
  case "$(basename "$exe")" in *"$filter"*) ;; *) continue ;; esac
  found=1
  echo "=== $(basename "$exe")"
  if [ "${exe%.exe}" != "$exe" ]; then "$here/wine-run.sh" "$exe"; else (cd "$(dirname "$exe")" && "$exe"); fi
done
[ $found -eq 1 ] || echo "bench: no benchmark is built yet"
