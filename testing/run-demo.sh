#!/usr/bin/env bash
# The system's main job on the local stand-ins: testing/run-demo.sh <build> display|xvfb [scene]
# The demo is a list of named scenes, each starting the stand-ins afresh with its own seed. The
# stand-in hall starts the host as the real hall does, sends the init data and shows the main
# window. On the virtual display every scene runs in order, saves screenshots under
# <build>/screens/ and quits; on a real display the named scene (default the last) stays until
# "quit" is typed.
set -u
B=$(cd "$1" && pwd); mode=${2:-xvfb}; wanted=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-prefix.sh" "$B" || { echo "demo: cannot make the Wine prefix"; exit 2; }
. "$here/wine-env.sh" "$B"
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$B/screens"
win() { local p=${1//\//\\}; echo "Z:$p"; }

[ -f "$B/bin/zqHuxMainLogic.dll" ] ||
  echo "demo: the main logic module is not built yet, so the host ends during its start"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The stand-in family server with its seed arguments, fed commands through a pipe; sets
# family_port. stop_family_peer ends it.
family_peer=
start_family_peer() {
  local fifo="$work/family.in" out="$work/family.out"
  rm -f "$fifo" "$out"; mkfifo "$fifo"
  "$B/native/peers/zqFamilyPeer" --program-folder "$B/bin" "$@" <"$fifo" >"$out" 2>&1 &
  family_peer=$!
  exec 7>"$fifo"
  for _ in $(seq 100); do grep -q '^port ' "$out" 2>/dev/null && break; sleep 0.1; done
  family_port=$(sed -n 's/^port //p' "$out" | head -1)
  [ -n "$family_port" ] || { echo "demo: the stand-in family server did not start"; cat "$out"; return 1; }
}
stop_family_peer() {
  [ -n "$family_peer" ] || return 0
  echo quit >&7; exec 7>&-
  wait "$family_peer"; family_peer=
  cp "$work/family.out" "$B/screens/demo-family-server.log" 2>/dev/null
}

# The stand-in hall with the host; $1 the family server's port, $2 area, $3 agency, then steps.
run_hall() {
  local port=$1 area=$2 agency=$3; shift 3
  local steps="$*" stdin=/dev/null
  if [ "$mode" != xvfb ]; then
    echo "demo: type quit (Enter) to end it"
    stdin=/dev/stdin
  fi
  "$here/wine-run.sh" "$B/peers/zqHallPeer.exe" --host "$(win "$B/bin/zqFamilyGroupExe.exe")" \
      --screens "$(win "$B/screens")" --timeout 120 --user 10001 --vip 3 --nick 演示玩家 \
      --ip 127.0.0.1 --family-port "$port" --area "$area" --agency "$agency" $steps <"$stdin"
}

# The main window and a web page; the init data names a local port nothing listens on.
scene_main() {
  local steps="init@1 show:0,0@2"
  if [ "$mode" = xvfb ]; then
    # The web page's title is UTF-8, escaped byte by byte: 家族活动.
    steps="$steps shot:demo-main@4 web:%E5%AE%B6%E6%97%8F%E6%B4%BB%E5%8A%A8|https://127.0.0.1/activity@5"
    steps="$steps shot:demo-webpage@7 quit@8"
  fi
  run_hall "$(free_port)" 1 8 $steps
}

# The families of the demo area from the stand-in family server's default seed, in the hall.
scene_families() {
  start_family_peer || return 1
  local steps="init@1 show:0,0@2"
  [ "$mode" = xvfb ] && steps="$steps shot:demo-families@6 quit@7"
  run_hall "$family_port" 0 1 $steps
  local status=$?
  stop_family_peer
  return $status
}

# Screen points of the hall's family panel with the main window shown at (0, 0) on the
# 1280 x 800 screen (the window fills the work area): the add button, the create panel's name
# field and create button, and the rows of the list (34 pixels each from y 174; the join button
# at the right end of a row).
add_button="1208,154"; name_field="1070,221"; create_button="1210,221"
row_y() { echo $((174 + 34 * ($1 - 1) + 17)); }

# Creating a family: the list, the create panel with a typed name, the list with the new family
# on top and its marker.
scene_create() {
  start_family_peer || return 1
  local steps="init@1 show:0,0@2"
  if [ "$mode" = xvfb ]; then
    # 新家族, escaped byte by byte.
    steps="$steps shot:demo-create-list@5 click:$add_button@5.5 click:$name_field@6.5"
    steps="$steps type:%E6%96%B0%E5%AE%B6%E6%97%8F@7 shot:demo-create-panel@8.5 click:$create_button@9"
    steps="$steps shot:demo-create-done@11 quit@12"
  fi
  run_hall "$family_port" 0 1 $steps
  local status=$?
  stop_family_peer
  return $status
}


# The member panel and the group dialogs: the demo user (10002) masters family 1; a virtual user
# asks to join and is agreed to, another family's detail is opened, the notice edited, automatic
# acceptance switched on (the next applicant joins without asking) and a timed send set.
scene_group() {
  start_family_peer || return 1
  local nick=%E6%97%8F%E9%95%BF%E8%80%81%E7%8E%8B   # 族长老王
  local steps="init:user=10002,vip=6,nick=$nick@1 show:0,0@2"
  # Another family's detail, then a double click on the own family opens the family chat.
  steps="$steps click:1000,225@3.5 shot:demo-group-detail@4.5"
  steps="$steps click:1000,191@5.5 click:1000,191@5.65"
  # A virtual user asks to join; the master agrees and the row becomes a member.
  ( sleep 9; echo "v-join 10001 1" >&7 ) &
  steps="$steps shot:demo-group-request@10 click:928,377@11 shot:demo-group-member@12.5"
  # The settings: the notice gets a line more, then automatic acceptance goes on.
  steps="$steps click:860,145@13.5 shot:demo-group-setup@14.5 click:640,352@15"
  steps="$steps type:%20%E6%AC%A2%E8%BF%8E%E6%96%B0%E4%BA%BA@15.5 click:684,511@16.5"
  steps="$steps click:860,145@17.5 click:478,455@18.5 shot:demo-group-autoagree@19.5 click:684,511@20"
  # The next applicant is a member at once.
  ( sleep 24; echo "v-join 30001 1" >&7 ) &
  steps="$steps shot:demo-group-joined@25"
  # A timed send of the family chat.
  steps="$steps click:752,529@26 click:640,383@27"
  steps="$steps type:%E6%99%9A%E4%B8%8A%E5%85%AB%E7%82%B9%E5%AE%B6%E6%97%8F%E8%B5%9B@27.5 shot:demo-group-timesend@28.5"
  steps="$steps click:774,507@29.5 shot:demo-group-timed@31 quit@32.5"
  run_hall "$family_port" 0 1 $steps
  local status=$?
  stop_family_peer
  return $status
}



# The family chat: 阿珍 (10003), a member of 龙腾四海, opens her family's chat with a double
# click on its row; members of the stand-in talk (a styled text with faces and a picture, plain
# texts), she answers with the send button, and a member writes to her privately, which shows as an unread
# count on a second row.
scene_chat() {
  start_family_peer || return 1
  local steps="init:user=10003,nick=%E9%98%BF%E7%8F%8D@1 show:0,0@2"
  if [ "$mode" = xvfb ]; then
    local y=191 input="611,590" send="721,654"
    steps="$steps click:1000,$y@5 click:1000,$y@5.15"
    # 大家好，我来了！ escaped byte by byte, then the send button.
    steps="$steps click:$input@9 type:%E5%A4%A7%E5%AE%B6%E5%A5%BD%EF%BC%8C%E6%88%91%E6%9D%A5%E4%BA%86%EF%BC%81@9.5"
    steps="$steps click:$send@10.5"
    steps="$steps shot:demo-chat-family@12 shot:demo-chat-rows@15 quit@16"
    ( sleep 8; echo "say 10005 晚上好，今晚八点家族赛别忘了" >&7
      sleep 1; echo "say-styled 10009 $B/bin/ClientRes/Face/12.gif" >&7
      sleep 3.5; echo "whisper 10002 10003 阿珍，比赛记得准时上线" >&7 ) &
  fi
  run_hall "$family_port" 0 1 $steps
  local status=$?
  stop_family_peer
  return $status
}


# Asking to join 华山论剑 (the second row): a click on the row offers its join button, the tip
# says the request went out, and the family's master (a virtual user) agrees after 3 seconds.
scene_join() {
  start_family_peer --delay 3000 || return 1
  local steps="init@1 show:0,0@2"
  if [ "$mode" = xvfb ]; then
    local y; y=$(row_y 2)
    steps="$steps click:1000,$y@5 shot:demo-join-offer@6 click:1188,$y@6.5 shot:demo-join-tip@7.3"
    steps="$steps shot:demo-join-done@11.5 quit@12.5"
  fi
  run_hall "$family_port" 0 1 $steps
  local status=$?
  stop_family_peer
  return $status
}

scenes="main families create join chat group"
status=0
if [ "$mode" = xvfb ]; then
  for s in $scenes; do
    echo "demo: scene $s"
    "scene_$s" || status=$?
  done
  ls "$B"/screens/demo-*.png 2>/dev/null
else
  s=${wanted:-${scenes##* }}
  case " $scenes " in *" $s "*) ;; *) echo "demo: no scene $s (scenes: $scenes)"; exit 2 ;; esac
  "scene_$s" || status=$?
fi
exit $status
