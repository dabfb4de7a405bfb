#!/usr/bin/env bash
# Runs the whole suite inside one display with one persistent wineserver:
# testing/run-suite.sh <build> [ctest args...]   (./run test calls it under xvfb-run)
set -u
B=$(cd "$1" && pwd); shift
here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-prefix.sh" "$B" || { echo "run-suite: cannot make the Wine prefix"; exit 2; }
. "$here/wine-env.sh" "$B"
# One persistent wineserver for the whole run. Wine's background services are started here,
# with no terminal or pipe of ours, so they never hold ctest's output pipes open.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null' EXIT

jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
status=0; passed=0; failed=0
for tree in "$B" "$B/native"; do
  [ -f "$tree/CTestTestfile.cmake" ] || continue
  log=$(mktemp)
  (cd "$tree" && ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    total=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')
    bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
    passed=$((passed + total - bad)); failed=$((failed + bad))
  elif grep -q 'No tests were found' "$log"; then :; else status=1; fi
  rm -f "$log"
done
echo
echo "all test executables: $passed passed, $failed failed"
exit $status
