#!/usr/bin/env bash
# The real program under a private X server against the simulated sensor over TCP, driven by
# keys as a user drives it. Usage: program_e2e.sh BUILD-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  exec 3>&- 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  import -window root "${OVANTIS_E2E_SHOT:-/tmp/ovantis-e2e-failure.png}" 2>/dev/null || true
  exit 1
}

for d in $(seq 150 199); do [ -e "/tmp/.X$d-lock" ] || { disp=":$d"; break; }; done
Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=$disp
unset QT_QPA_PLATFORM  # a real X window, not the offscreen stand-in
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done

# A program directory of its own, as a user's installation.
prog="$work/program"
mkdir -p "$prog"
cp "$build/ovantis" "$build/OvantisV30.uir" "$build/OvantisLogo.png" "$prog/"

mkfifo "$work/sim.in"
"$build/ovantis-sensor-sim" --tcp 0 --log "$work/frames.log" <"$work/sim.in" >"$work/sim.out" & pids+=($!)
exec 3>"$work/sim.in"   # keeps the simulator's control channel open
for _ in $(seq 100); do grep -q '^listening' "$work/sim.out" && break; sleep 0.05; done
port=$(sed -n 's/^listening on 127\.0\.0\.1://p' "$work/sim.out")
echo "param 15 48879" >&3   # P15 = 0xBEEF in the sensor
printf '1\r\n1\r\n4\r\n127.0.0.1\r\n%s\r\n' "$port" >"$prog/ComSettings.cfg"

commands() {  # the command codes the sensor received, in order
  grep ' RX ' "$work/frames.log" | while read -r _ _ _ _ hi lo _; do printf '%d ' "$((16#$hi$lo))"; done
}
marked_page() {  # which page button of window $1 is marked: the darkest of the three (0xC0C0C0)
  local shot="$work/shot.png" best=1 darkest=256 i grey
  import -window "$1" "$shot"
  for i in 1 2 3; do
    grey=$(convert "$shot" -crop "88x26+$((8 + (i - 1) * 92))+63" -resize '1x1!' -depth 8 txt:- |
           awk 'NR == 2 { print $3 }' | cut -c2-3)
    grey=$((16#$grey))
    [ "$grey" -lt "$darkest" ] && { darkest=$grey; best=$i; }
  done
  echo "$best"
}
wait_for() {  # wait_for SECONDS COMMAND...
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.1; done
}

"$prog/ovantis" & app=$!; pids+=($app)
wait_for 15 grep -q ' RX 00 55 00 03' "$work/frames.log" || fail "no parameter read at start-up"
win=$(xdotool search --sync --onlyvisible --name '^Ovantis V3.0$' | head -1)
sleep 0.5
[ "$(commands)" = "7 3 " ] || fail "start-up sent $(commands), not 7 3"
[ "$(marked_page "$win")" = 2 ] || fail "parameter page not shown after start-up"

xdotool windowfocus --sync "$win"
xdotool key F11
sleep 1.5
xdotool key F12
sleep 0.5
n5=$(commands | tr ' ' '\n' | grep -c '^5$' || true)
[ "$n5" -ge 20 ] || fail "GO sent only $n5 measurement requests"
sleep 0.5
n5after=$(commands | tr ' ' '\n' | grep -c '^5$' || true)
[ "$n5after" -le $((n5 + 1)) ] || fail "STOP did not stop the requests"

xdotool key F9
wait_for 5 grep -q ' RX 00 55 00 01' "$work/frames.log" || fail "SEND sent no command 1"
send=$(grep ' RX 00 55 00 01' "$work/frames.log" | tail -1 | cut -d' ' -f3-)
reply=$(grep ' TX 00 aa 00 03' "$work/frames.log" | head -1 | cut -d' ' -f3-)
# Words 2..17 of the SEND equal the parameters read at start-up, P15 = be ef included.
[ "$(echo "$send" | cut -d' ' -f5-)" = "$(echo "$reply" | cut -d' ' -f5-)" ] || fail "SEND carried other values than read"
[ "$(echo "$send" | cut -d' ' -f35-36)" = "be ef" ] || fail "SEND lost P15"

"$build/x-close-window" "$win"
code=0
wait_for 10 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end on close"
wait "$app" || code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
[ -f "$prog/PanelSettings.cfg" ] || fail "no PanelSettings.cfg"
grep -q 'FILE TYPE: = "Panel Settings"' "$prog/PanelSettings.cfg" || fail "PanelSettings.cfg damaged"
wait_for 5 grep -q ' CLOSED' "$work/frames.log" || fail "the connection stayed open"

# Without a sensor the program comes up on the connection page.
printf '1\r\n1\r\n4\r\n127.0.0.1\r\n1\r\n' >"$prog/ComSettings.cfg"
"$prog/ovantis" & app=$!; pids+=($app)
win=$(xdotool search --sync --onlyvisible --name '^Ovantis V3.0$' | head -1)
sleep 1.5
[ "$(marked_page "$win")" = 1 ] || fail "no sensor, yet not on the connection page"
"$build/x-close-window" "$win"
wait "$app" || fail "exit code $? after a start without a sensor"
echo "1 passed, 0 failed"
