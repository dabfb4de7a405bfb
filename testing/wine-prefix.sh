#!/usr/bin/env bash
# Makes the 32-bit Wine prefix of a build folder: testing/wine-prefix.sh <build>
# Run inside the display that the tests use (a wineserver started elsewhere hangs windows).
set -eu
. "$(dirname "$0")/wine-env.sh" "$1"
if [ ! -f "$WINEPREFIX/.zq-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  # The skins name the common Chinese system fonts; map them to the CJK font installed here.
  for f in "宋体" "新宋体" "微软雅黑" "黑体" "SimSun" "NSimSun" "Microsoft YaHei" "SimHei" "Tahoma"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$f" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
  done
  wineserver -w
  touch "$WINEPREFIX/.zq-ready"
  echo "wine-prefix: made $WINEPREFIX"
fi
# There is no window manager on the test display: unmanaged windows are created and destroyed
# at once instead of waiting seconds for a manager that never answers.
if [ ! -f "$WINEPREFIX/.zq-unmanaged" ]; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.zq-unmanaged"
fi
