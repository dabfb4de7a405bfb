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
# The second user's machine of the two-user scene: a build-style folder of its own (bin/, peers/,
# and so its own Wine prefix, made once and kept like the first).
B2="$B/demo2"

# True while a wineserver serves the prefix: one that this demo did not start belongs to a test
# run in the same build folder, and the demo must neither join nor end it.
server_running() {
  [ -d "$1" ] || return 1
  python3 - "$1" <<'PY'
import glob, os, socket, sys
st = os.stat(sys.argv[1])
# Wine's server folder is named after the prefix's device and inode, under the user's temporary
# folder (Debian's build makes that folder with a random name).
name = "server-%x-%x/socket" % (st.st_dev, st.st_ino)
for path in glob.glob("/tmp/.wine-%d/%s" % (os.getuid(), name)) + glob.glob("/tmp/wine-*/" + name):
    s = socket.socket(socket.AF_UNIX)
    try:
        s.connect(path)
        sys.exit(0)
    except OSError:
        pass
    finally:
        s.close()
sys.exit(1)
PY
}
for prefix in "$B/wine" "$B2/wine"; do
  if server_running "$prefix"; then
    echo "demo: the Wine prefix $prefix is in use (tests running in this build folder?); try again when they end"
    exit 2
  fi
done

"$here/wine-prefix.sh" "$B" || { echo "demo: cannot make the Wine prefix"; exit 2; }
. "$here/wine-env.sh" "$B"
start_wineserver() { wineserver -p </dev/null >/dev/null 2>&1; wine cmd /c exit </dev/null >/dev/null 2>&1; }
start_wineserver
work=$(mktemp -d)
# Each prefix's server ends by its own prefix: never another's.
trap 'wineserver -k 2>/dev/null; [ -d "$B2/wine" ] && WINEPREFIX="$B2/wine" wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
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
  local stdin=/dev/null
  if [ "$mode" != xvfb ]; then
    echo "demo: type quit (Enter) to end it"
    stdin=/dev/stdin
  fi
  hall_of "$B" "$@" <"$stdin"
}
# The same from the build-style folder $1 (its hall, its host, its prefix); standard input is
# the caller's.
hall_of() {
  local folder=$1 port=$2 area=$3 agency=$4; shift 4
  "$here/wine-run.sh" "$folder/peers/zqHallPeer.exe" --host "$(win "$folder/bin/zqFamilyGroupExe.exe")" \
      --screens "$(win "$B/screens")" --timeout "${hall_timeout:-120}" --user 10001 --vip 3 --nick 演示玩家 \
      --ip 127.0.0.1 --family-port "$port" --area "$area" --agency "$agency" "$@"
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
  if [ "$mode" != xvfb ]; then
    run_hall "$family_port" 0 1 $steps
    local status=$?
    stop_family_peer
    return $status
  fi
  # The hall takes its steps as they are written, after its main window is shown, so the
  # stand-in's texts come in between them and not at times the Wine start-up shifts (a private
  # text that came before the send widened the window under the send button's fixed point).
  local in="$work/hall.in" out="$work/hall.out"
  rm -f "$in"; mkfifo "$in"
  hall_of "$B" "$family_port" 0 1 $steps <"$in" >"$out" 2>&1 &
  local hall=$!
  exec 8>"$in"
  H() { echo "$*" >&8; }
  S() { echo "$*" >&7; }
  for _ in $(seq 600); do
    grep -q ' ms main ' "$out" && break
    kill -0 "$hall" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$hall" 2>/dev/null; then
    echo "demo: the hall ended before its main window was shown"; cat "$out"
    exec 8>&-; wait "$hall"; stop_family_peer; return 1
  fi
  sleep 3
  local y=191 input="611,590" send="721,654"
  H "dblclick:1000,$y"; sleep 3
  S "say 10005 晚上好，今晚八点家族赛别忘了"; sleep 1
  S "say-styled 10009 $B/bin/ClientRes/Face/12.gif"; sleep 0.5
  # 大家好，我来了！ escaped byte by byte, then the send button.
  H "click:$input"; sleep 0.5
  H "type:%E5%A4%A7%E5%AE%B6%E5%A5%BD%EF%BC%8C%E6%88%91%E6%9D%A5%E4%BA%86%EF%BC%81"; sleep 1
  H "click:$send"; sleep 1.5
  H "shot:demo-chat-family"
  S "whisper 10002 10003 阿珍，比赛记得准时上线"; sleep 2.5
  H "shot:demo-chat-rows"
  H quit
  exec 8>&-
  wait "$hall"; local status=$?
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

# The second user's machine: the program folder copied (all but what a running client writes
# there: "UserData", "CmdLine.txt", the capture and receive folder), its own hall and prefix.
second_machine() {
  mkdir -p "$B2/bin" "$B2/peers" || return 1
  local entry
  for entry in "$B/bin"/*; do
    case "${entry##*/}" in UserData|CmdLine.txt|ZqImGrablet) continue ;; esac
    cp -ru "$entry" "$B2/bin/" || return 1
  done
  cp -u "$B/peers/zqHallPeer.exe" "$B2/peers/" || return 1
  "$here/wine-prefix.sh" "$B2" || return 1
  ( . "$here/wine-env.sh" "$B2" && start_wineserver )
}

# Two users on two machines chat on one stand-in family server: 阿珍 (10003) from the build's
# program folder and her family's master 族长老王 (10002) from the copy, each driven by a hall of
# its own (input from one Wine prefix reaches only that prefix's windows).
scene_chat2() {
  if [ "$mode" = xvfb ] && [ "${ZQ_DEMO_WIDE:-}" != 1 ]; then
    # The two chat windows side by side need a screen wider than the other scenes' fixed points
    # allow: the scene runs on a virtual display of its own, and the build prefix's server is
    # started again there and here afterwards (a server keeps the display it was started in).
    wineserver -k 2>/dev/null; wineserver -w
    ZQ_DEMO_WIDE=1 xvfb-run -a -s "-screen 0 1600x800x24" "$here/run-demo.sh" "$B" xvfb chat2
    local status=$?
    start_wineserver
    return $status
  fi
  second_machine || { echo "demo: cannot make the second user's machine"; return 1; }
  start_family_peer || return 1
  local a_in="$work/hall-a.in" b_in="$work/hall-b.in" a_out="$work/hall-a.out" b_out="$work/hall-b.out"
  rm -f "$a_in" "$b_in"; mkfifo "$a_in" "$b_in"
  local a_nick=%E9%98%BF%E7%8F%8D b_nick=%E6%97%8F%E9%95%BF%E8%80%81%E7%8E%8B   # 阿珍, 族长老王
  local a_steps="init:user=10003,vip=2,nick=$a_nick@1 show:0,0@2" b_steps="init:user=10002,vip=6,nick=$b_nick@1 show:0,0@2"
  if [ "$mode" != xvfb ]; then
    # The users drive both windows; quit (typed here) ends 阿珍's client, then the master's.
    echo "demo: two users on one screen, 阿珍 (build/bin) and 族长老王 (build/demo2/bin), one window over the other;"
    echo "demo: type quit (Enter) to end both"
    hall_timeout=3600 hall_of "$B2" "$family_port" 0 1 $b_steps <"$b_in" >"$b_out" 2>&1 &
    local b_hall=$!
    exec 9>"$b_in"
    ( sleep 20; echo "say 10005 晚上好，今晚八点家族赛别忘了" >&7
      sleep 10; echo "say-styled 10009 $B/bin/ClientRes/Face/12.gif" >&7
      sleep 10; echo "whisper 10005 10003 阿珍，比赛记得准时上线" >&7 ) 2>/dev/null &
    hall_timeout=3600 hall_of "$B" "$family_port" 0 1 $a_steps </dev/stdin | tee "$a_out"
    local status=${PIPESTATUS[0]}
    echo quit >&9; exec 9>&-
    wait "$b_hall" || status=$?
    chat2_logs
    stop_family_peer
    return $status
  fi
  hall_timeout=180 hall_of "$B" "$family_port" 0 1 $a_steps <"$a_in" >"$a_out" 2>&1 &
  local a_hall=$!
  exec 8>"$a_in"
  hall_timeout=180 hall_of "$B2" "$family_port" 0 1 $b_steps <"$b_in" >"$b_out" 2>&1 &
  local b_hall=$!
  exec 9>"$b_in"
  # Steps for each user's hall (run as they are read), and commands for the stand-in server.
  A() { echo "$*" >&8; }
  Bu() { echo "$*" >&9; }
  S() { echo "$*" >&7; }
  # Both main windows shown (each host talks to its hall once its link is open).
  for _ in $(seq 600); do
    grep -q ' ms main ' "$a_out" && grep -q ' ms main ' "$b_out" && break
    sleep 0.1
  done
  if ! kill -0 "$a_hall" 2>/dev/null || ! kill -0 "$b_hall" 2>/dev/null; then
    # Steps written to a hall that has ended would end this script with SIGPIPE.
    echo "demo: a user's hall ended before its main window was shown"
    exec 8>&- 9>&-
    wait "$a_hall"; wait "$b_hall"
    chat2_logs; sed 's/^/A: /' "$a_out"; sed 's/^/B: /' "$b_out"
    stop_family_peer
    return 1
  fi
  sleep 3
  # Screen points on the 1600 x 800 screen: the own family row of the hall's family panel, then
  # in each chat window (A's at (10, 120), B's at (810, 120); 658 wide with one row, 776 with the
  # row list, which moves the rest 118 to the right; a private chat has no member panel, so its
  # send button sits at the right edge) the input box, the send button, the face and the
  # screenshot buttons, and faces of the picker (cells of 28 pixels over the buttons).
  local row=1150,191 chat=zqFamilyGroup_chatManager
  A "dblclick:$row"; sleep 2.5; A "move:$chat,10,120"; sleep 0.5
  Bu "dblclick:$row"; sleep 2.5; Bu "move:$chat,810,120"; sleep 1
  # Members of the stand-in talk: a text, then a styled text with faces and a picture.
  S "say 10005 晚上好，今晚八点家族赛别忘了"; sleep 1
  S "say-styled 10009 $B/bin/ClientRes/Face/12.gif"; sleep 2
  # 阿珍 writes with two faces from the picker: 大家好，我是阿珍
  A "click:310,583"; A "type:%E5%A4%A7%E5%AE%B6%E5%A5%BD%EF%BC%8C%E6%88%91%E6%98%AF%E9%98%BF%E7%8F%8D"
  A "click:31,522"; sleep 1.2; A "click:158,293"; sleep 0.8
  A "click:31,522"; sleep 1.2; A "shot:demo-chat2-picker"; A "click:187,293"; sleep 0.8
  A "click:420,647"; sleep 2
  A "shot:demo-chat2-family-a"
  # Her screenshot of a part of the screen (B's window), with a line: 截图给族长看看
  A "click:59,522"; sleep 2
  A "drag:1285,300,1445,480"; sleep 1; A "shot:demo-chat2-capture"; A "dblclick:1365,390"; sleep 2
  A "type:%E6%88%AA%E5%9B%BE%E7%BB%99%E6%97%8F%E9%95%BF%E7%9C%8B%E7%9C%8B"; sleep 0.5
  A "click:420,647"; sleep 4
  A "shot:demo-chat2-family-b"
  # 族长老王 answers with a face and a screenshot of his own (A's window): 收到，很清楚
  Bu "click:1110,583"; Bu "type:%E6%94%B6%E5%88%B0%EF%BC%8C%E5%BE%88%E6%B8%85%E6%A5%9A"
  Bu "click:831,522"; sleep 1.2; Bu "click:764,293"; sleep 0.8
  Bu "click:859,522"; sleep 2
  Bu "drag:492,160,660,300"; sleep 1; Bu "dblclick:576,230"; sleep 2
  Bu "click:1220,647"; sleep 4
  Bu "shot:demo-chat2-family-reply"
  # She writes to the master privately (the button on his member row): 族长，今晚我晚到十分钟
  A "click:641,341"; sleep 2
  A "click:428,583"; A "type:%E6%97%8F%E9%95%BF%EF%BC%8C%E4%BB%8A%E6%99%9A%E6%88%91%E6%99%9A%E5%88%B0%E5%8D%81%E5%88%86%E9%92%9F"
  A "click:717,647"; sleep 2
  # While she is in the private chat, a member writes to her privately and another to the family:
  # unread counts on her rows, and on the master's new row for her.
  S "whisper 10005 10003 阿珍，比赛记得准时上线"; sleep 1
  S "say 10007 我也到了，等会儿见"; sleep 2.5
  A "shot:demo-chat2-private"
  # The master opens the private chat with a double click on her member row and answers: 好的，我等你
  Bu "dblclick:1451,397"; sleep 2
  Bu "click:1228,583"; Bu "type:%E5%A5%BD%E7%9A%84%EF%BC%8C%E6%88%91%E7%AD%89%E4%BD%A0"
  Bu "click:1517,647"; sleep 2.5
  A "shot:demo-chat2-private-reply"
  A quit; Bu quit
  exec 8>&- 9>&-
  wait "$a_hall"; local status=$?
  wait "$b_hall" || status=$?
  chat2_logs
  stop_family_peer
  return $status
}
# What the two halls logged: their events here, the whole logs beside the screenshots.
chat2_logs() {
  cp "$work/hall-a.out" "$B/screens/demo-chat2-hall-a.log"
  cp "$work/hall-b.out" "$B/screens/demo-chat2-hall-b.log"
  [ "$mode" = xvfb ] && grep '^#' "$work/hall-a.out" | sed 's/^/A: /'
  grep '^#' "$work/hall-b.out" | sed 's/^/B: /'
}

scenes="main families create join chat group chat2"
if [ -n "$wanted" ]; then
  case " $scenes " in *" $wanted "*) ;; *) echo "demo: no scene $wanted (scenes: $scenes)"; exit 2 ;; esac
fi
status=0
if [ "$mode" = xvfb ]; then
  # Every scene in order, or the one named.
  for s in ${wanted:-$scenes}; do
    echo "demo: scene $s"
    "scene_$s" || status=$?
  done
  [ "${ZQ_DEMO_WIDE:-}" = 1 ] || ls "$B"/screens/demo-*.png 2>/dev/null
else
  s=${wanted:-${scenes##* }}
  "scene_$s" || status=$?
fi
exit $status
