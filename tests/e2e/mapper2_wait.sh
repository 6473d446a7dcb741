#!/usr/bin/env bash
# Mapper 2's switch past the cartridge: korvane-run reports it and goes on
# without reading standard input; the window program waits for a
# character, and meanwhile SIGTERM and q still end the run; a character or
# the end of input resumes it.
set -u
. "$(dirname "$0")/xvfb.bash"
use_cart m2wait
cd "$WORK"
MSG='^ \*\+ 0 at address 32768$'
frames() { grep -c '^Color for background' "$1"; }

# wait_line FILE REGEX: up to 5 s for the line.
wait_line() {
  for _ in $(seq 100); do grep -q "$2" "$1" && return 0; sleep 0.05; done
  return 1
}

# Standard input that stays open and silent: a FIFO this script holds open
# for writing on fd 7.
mkfifo in.fifo
exec 7<>in.fifo

"$KORVANE_RUN" "$CART" --frames 300 <in.fifo >run.txt 2>&1 &
pid=$!
wait_exit "$pid" 3 || fail "korvane-run waited on standard input"
grep -q "$MSG" run.txt || fail "korvane-run: no report of the switch"
[ "$(frames run.txt)" = 300 ] || fail "korvane-run ran $(frames run.txt) frames after the switch, not 300"

# start_waiting NAME: the window program on the silent input; it must
# report the switch and then stand still.
start_waiting() {
  "$KORVANE_BIN" "$CART" <in.fifo >"$1.txt" 2>&1 &
  pid=$!
  PIDS+=("$pid")
  wait_line "$1.txt" "$MSG" || { cat "$1.txt"; fail "$1: no report of the switch"; }
  sleep 0.5
  [ "$(frames "$1.txt")" = 0 ] || fail "$1: the machine ran on without a character"
}

start_waiting term
kill -TERM "$pid"
wait_exit "$pid" 2
status=$?
[ $status -eq 0 ] || fail "SIGTERM during the wait gave status $status"

start_waiting quit
wid=$(wait_window "$pid") || fail "no window during the wait"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key q
wait_exit "$pid" 2
status=$?
[ $status -eq 0 ] || fail "q during the wait gave status $status"

# A character resumes the machine.
start_waiting char
printf x >&7
wait_line char.txt '^Color for background' || { cat char.txt; fail "a character did not resume the machine"; }
kill -TERM "$pid"
wait_exit "$pid" 2 || fail "SIGTERM after the resume did not end the run"

# So does the end of input.
"$KORVANE_BIN" "$CART" >eof.txt 2>&1 </dev/null &
pid=$!
PIDS+=("$pid")
wait_line eof.txt '^Color for background' || { cat eof.txt; fail "the end of input did not resume the machine"; }
kill -TERM "$pid"
wait_exit "$pid" 2 || fail "SIGTERM after the end of input did not end the run"
echo "mapper-2 wait tests passed"
