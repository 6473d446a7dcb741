#!/usr/bin/env bash
# Battery saves in the real window under Xvfb, on both machines: a battery
# cartridge that counts its runs in $6000 shows 1, 2, 3 over three runs
# ended by q; a wrong-size NAME.srm is left untouched; a cartridge without
# the battery bit gets no file; -record copies the start memory beside the
# recording and korvane-run --input replays from that copy; a kill -9
# loses at most the last 30 s; -state-dir holds the file.
set -u
. "$(dirname "$0")/xvfb.bash"
use_cart srmcount
COUNT=$CART
use_cart frames
FRAMES=$CART
cd "$WORK"
cp "$COUNT" srmcount.nes
cp "$FRAMES" frames.nes

# run_quit OUT ARGS...: opens the window, lets it run a moment, q.
run_quit() {
  local out=$1
  shift
  WINDOW_ERR=err.txt open_window "$out" "no window" "$@"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 0.5
  xdotool key q
  wait_exit "$pid" 10
  local status=$?
  [ $status -eq 0 ] || { cat "$out" err.txt; fail "q gave status $status ($*)"; }
}
first_byte() { od -An -tu1 -N1 "$1" | tr -d ' '; }

for machine in "" -accurate; do
  rm -f srmcount.srm
  for n in 1 2 3; do
    run_quit out.txt srmcount.nes $machine
    [ -f srmcount.srm ] || { cat out.txt; fail "run $n $machine wrote no srmcount.srm"; }
    [ "$(stat -c %s srmcount.srm)" = 8192 ] || fail "srmcount.srm is $(stat -c %s srmcount.srm) bytes"
    [ "$(first_byte srmcount.srm)" = $n ] || fail "run $n $machine counted $(first_byte srmcount.srm)"
  done
  grep -q '^Battery memory from srmcount.srm$' out.txt || { cat out.txt; fail "no message for the battery file read"; }

  grep -q 'Battery memory from' err.txt && fail "the battery file's news went to standard error"

  # Another size: refused with an error line, never written over.
  head -c 4096 /dev/urandom >srmcount.srm
  cp srmcount.srm wrong.srm
  run_quit out.txt srmcount.nes $machine
  cmp -s srmcount.srm wrong.srm || fail "a wrong-size srmcount.srm was written over ($machine)"
  grep -q '^korvane: srmcount.srm: 4096 bytes, not the cartridge.s 8192: left as it is, not loaded' err.txt ||
    { cat out.txt err.txt; fail "no error line for the wrong-size file"; }

  # No battery bit, no file.
  run_quit out.txt frames.nes $machine
  [ -e frames.srm ] && fail "frames.nes (no battery bit) got frames.srm ($machine)"

  # A recording starts from a copy of the memory it started from.
  printf '\002' >srmcount.srm
  head -c 8191 /dev/zero >>srmcount.srm
  run_quit out.txt srmcount.nes $machine -record rec.txt
  [ "$(first_byte rec.txt.srm)" = 2 ] || { cat out.txt; fail "rec.txt.srm does not hold the start memory"; }
  grep -q '^# replay: .* --srm-in rec.txt.srm' rec.txt || { cat rec.txt; fail "the replay line names no start file"; }
  [ "$(first_byte srmcount.srm)" = 3 ] || fail "the recorded run did not keep srmcount.srm"
  "$KORVANE_RUN" srmcount.nes --input rec.txt $machine --expect-mem 6000=03 -q ||
    fail "korvane-run --input did not start from rec.txt.srm ($machine)"
  # -play starts from the copy and leaves the player's file alone.
  run_quit out.txt srmcount.nes $machine -play rec.txt
  [ "$(first_byte srmcount.srm)" = 3 ] || fail "-play wrote srmcount.srm ($machine)"
  rm -f rec.txt rec.txt.srm srmcount.srm
done
# Killed with SIGKILL: what changed more than 30 s before is on disk.
rm -f srmcount.srm
open_window out.txt "no window" srmcount.nes
sleep 33
{ kill -9 "$pid"; wait "$pid"; } 2>/dev/null
[ "$(first_byte srmcount.srm 2>/dev/null)" = 1 ] || { cat out.txt; fail "a kill after 33 s lost the battery memory"; }

# -state-dir: beside the slot files there.
mkdir states
rm -f srmcount.srm
run_quit out.txt srmcount.nes -state-dir states
[ "$(first_byte states/srmcount.srm)" = 1 ] || { cat out.txt; fail "no states/srmcount.srm with -state-dir"; }
[ -e srmcount.srm ] && fail "-state-dir still wrote srmcount.srm here"
echo "battery window test passed"
