#!/usr/bin/env bash
# Backspace in the real window under Xvfb, on both machines: held for 2 s
# it takes the frame counter back 120 (+/- 5) frames, then play goes on
# forward from there. Rewinding while recording cuts the recording back:
# its replay ends on the picture the paused window shows. -rewind 0 turns
# it off.
set -u
. "$(dirname "$0")/xvfb.bash"
use_cart padview
cd "$WORK"
cp "$CART" padview.nes

# hold SECONDS KEYS...; HELD_MIN and HELD_MAX: how long the keys were down
# at least and at most (each xdotool sends its key somewhere between its
# start and its end, which a loaded machine can draw out)
hold() {
  local s=$1 t0 t1 t2 t3
  shift
  t0=$(date +%s.%N)
  xdotool keydown "$@"
  t1=$(date +%s.%N)
  sleep "$s"
  t2=$(date +%s.%N)
  xdotool keyup "$@"
  t3=$(date +%s.%N)
  HELD_MIN=$(python3 -c "print($t2 - $t1)")
  HELD_MAX=$(python3 -c "print($t3 - $t0)")
}
# The frame of the last line "WORDS frame N" of out.txt.
# rewinds N: out.txt tells of N rewinds.
rewinds() { [ "$(grep -c '^Rewind from' out.txt)" = "$1" ]; }
last_frame() { grep "^$1 frame " out.txt | tail -n1 | awk '{print $NF}'; }

for machine in "" -accurate; do
  rm -f rec.txt rec.txt.srm
  open_window out.txt "no window $machine" padview.nes $machine -record rec.txt
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 3
  hold 2 BackSpace
  wait_for 10 grep -q '^Rewound to frame' out.txt || { cat out.txt; fail "no rewind ($machine)"; }
  from=$(last_frame "Rewind from") to=$(last_frame "Rewound to")
  # A frame back per frame of the pace, give or take a few.
  python3 -c "import sys; sys.exit(0 if 60 * $HELD_MIN - 5 <= $((from - to)) <= 60 * $HELD_MAX + 5 else 1)" ||
    fail "$HELD_MIN-$HELD_MAX s of Backspace went back $((from - to)) frames ($machine)"
  sleep 1
  hold 0.3 BackSpace
  wait_for 10 rewinds 2 || fail "no second rewind ($machine)"
  again=$(last_frame 'Rewind from')
  [ "$again" -gt "$to" ] || fail "play did not go on forward after the rewind ($machine)"

  # Buttons held, then rewound to before they were: the replay agrees.
  hold 1 o i
  sleep 0.5
  hold 1.2 BackSpace
  xdotool key p
  wait_for 10 paused "$pid" || fail "P did not pause ($machine)"
  import -window "$wid" paused.png || fail "screenshot"
  xdotool key q
  wait_exit "$pid" 10 || fail "q did not quit ($machine)"
  "$KORVANE_RUN" padview.nes --input rec.txt $machine --png replay.png -q || fail "replay ($machine)"
  same_image paused.png replay.png || { cat rec.txt; fail "the cut recording replays to another picture ($machine)"; }
done

open_window out.txt "no window -rewind 0" padview.nes -rewind 0
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5
hold 0.5 BackSpace
xdotool key q
wait_exit "$pid" 10 || fail "q did not quit (-rewind 0)"
grep -q '^Rewind' out.txt && fail "-rewind 0 still rewound"
"$KORVANE_BIN" padview.nes -rewind -1 >bad.txt 2>&1 </dev/null && fail "-rewind -1 was taken"
grep -q -- '-rewind takes whole seconds' bad.txt || { cat bad.txt; fail "no message for -rewind -1"; }
echo "rewind window test passed"
