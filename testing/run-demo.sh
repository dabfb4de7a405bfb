#!/usr/bin/env bash
# The system's main job on the local stand-ins: testing/run-demo.sh <build> display|xvfb
# The stand-in hall starts the host as the real hall does, sends the init data and shows the main
# window. On the virtual display it also opens a web page, saves screenshots under
# <build>/screens/ and quits; on a real display it stays until "quit" is typed.
set -u
B=$(cd "$1" && pwd); mode=${2:-xvfb}
here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-prefix.sh" "$B" || { echo "demo: cannot make the Wine prefix"; exit 2; }
. "$here/wine-env.sh" "$B"
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null' EXIT
mkdir -p "$B/screens"
win() { local p=${1//\//\\}; echo "Z:$p"; }

[ -f "$B/bin/zqHuxMainLogic.dll" ] ||
  echo "demo: the main logic module is not built yet, so the host ends during its start"
# No family server stand-in yet: the init data names a local port nothing listens on.
family_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
# The main window takes the whole work area of a small screen, so it is shown at its corner.
steps="init@1 show:0,0@2"
stdin=/dev/null
if [ "$mode" = xvfb ]; then
  # The web page's title is UTF-8, escaped byte by byte: 家族活动.
  steps="$steps shot:demo-main@4 web:%E5%AE%B6%E6%97%8F%E6%B4%BB%E5%8A%A8|https://127.0.0.1/activity@5"
  steps="$steps shot:demo-webpage@7 quit@8"
else
  echo "demo: type quit (Enter) to end it"
  stdin=/dev/stdin
fi
"$here/wine-run.sh" "$B/peers/zqHallPeer.exe" --host "$(win "$B/bin/zqFamilyGroupExe.exe")" \
    --screens "$(win "$B/screens")" --timeout 120 --user 10001 --vip 3 --nick 演示玩家 \
    --ip 127.0.0.1 --family-port "$family_port" --area 1 --agency 8 $steps <"$stdin"
status=$?
[ "$mode" = xvfb ] && ls "$B"/screens/demo-*.png 2>/dev/null
exit $status
