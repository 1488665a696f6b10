#!/usr/bin/env bash
# The real program in program directories of its own: one whose name is not valid UTF-8 (byte
# 0xE9) starts, reads and writes its settings there and ends with 0; a missing or damaged
# resource file ends it with -1 and says why on standard error. Usage: program_dir.sh BUILD-DIR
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
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...
  local until=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $until ] || return 1; sleep 0.1; done
}

# A failed start: exit code 255 (-1) and a line on standard error naming the file and the reason.
failed_start() {  # failed_start WHAT DIR EXPECTED-REASON
  local code=0
  QT_QPA_PLATFORM=offscreen timeout 30 "$2/ovantis" 2>"$work/err" || code=$?
  [ "$code" -eq 255 ] || fail "$1: exit code $code, not 255"
  grep -q "OvantisV30.uir: $3" "$work/err" || fail "$1: standard error says: $(cat "$work/err")"
}
bad="$work/bad"
mkdir "$bad"
cp "$build/ovantis" "$bad/"
failed_start "no resource file" "$bad" "the file is missing, unreadable or damaged"
head -c 2000 "$build/OvantisV30.uir" >"$bad/OvantisV30.uir"
failed_start "cut resource file" "$bad" "the file is missing, unreadable or damaged"
sed 's/CBF_ButtonGo</CBF_NoSuchButton</' "$build/OvantisV30.uir" >"$bad/OvantisV30.uir"
failed_start "unknown callback" "$bad" "the panel names a callback the program does not have"

# A program directory named with byte 0xE9, as a Latin-1 system would write "é".
prog="$work/$(printf 'Ovantis-\xe9')"
mkdir "$prog"
cp "$build/ovantis" "$build/OvantisV30.uir" "$build/OvantisLogo.png" "$prog/"

# Xvfb picks a free display itself and names it, so parallel runs never share one.
Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$work/display" >/dev/null 2>&1 & pids+=($!)
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done

mkfifo "$work/sim.in"
"$build/ovantis-sensor-sim" --tcp 0 --log "$work/frames.log" <"$work/sim.in" >"$work/sim.out" & pids+=($!)
exec 3>"$work/sim.in"
wait_for 10 grep -q '^listening' "$work/sim.out" || fail "the simulator did not start"
port=$(sed -n 's/^listening on 127\.0\.0\.1://p' "$work/sim.out")
printf '1\r\n1\r\n4\r\n127.0.0.1\r\n%s\r\n' "$port" >"$prog/ComSettings.cfg"

"$prog/ovantis" 2>"$work/err" & app=$!; pids+=($app)
# The settings were read from the directory: the program connects and reads the parameters.
wait_for 20 grep -q ' RX 00 55 00 03' "$work/frames.log" || fail "no connection from the 0xE9 directory: $(cat "$work/err")"
win=$(xdotool search --sync --onlyvisible --name '^Ovantis V3.0$' | head -1)
"$build/x-close-window" "$win"
code=0
wait_for 10 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end on close"
wait "$app" || code=$?
[ "$code" -eq 0 ] || fail "exit code $code from the 0xE9 directory: $(cat "$work/err")"
grep -q 'FILE TYPE: = "Panel Settings"' "$prog/PanelSettings.cfg" || fail "no PanelSettings.cfg in the 0xE9 directory"
echo "program directories: passed"
