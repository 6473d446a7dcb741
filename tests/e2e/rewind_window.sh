#!/usr/bin/env bash
# Backspace in the real window under Xvfb, on both machines, without
# -sound and with it under SDL's dummy and disk audio drivers and a driver
# that cannot open: held for 2 s it takes the frame counter back 120 (+/- 5)
# frames, whatever paces the machine otherwise, then play goes on forward
# from there. "Rewound to frame N" comes as the rewind ends: at the key's
# release, or at once when P pauses it. Rewinding while recording cuts the
# recording back by the frames rewound: it ends where the rewind left the
# machine, and its replay ends on the picture the paused window shows.
# -rewind 0 turns it off.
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
# ended N: out.txt tells of N rewinds ended.
ended() { [ "$(grep -c '^Rewound to' out.txt)" = "$1" ]; }
# The frame of the last line "WORDS frame N" of out.txt.
last_frame() { grep "^$1 frame " out.txt | tail -n1 | awk '{print $NF}'; }

# MACHINE|AUDIO: AUDIO names SDL's audio driver of a -sound run ("" no
# -sound); bogus-driver cannot open, and the clock paces as without sound.
rows=("|" "-accurate|" "|dummy" "-accurate|dummy" "|disk" "-accurate|disk" "|bogus-driver" "-accurate|bogus-driver")
for row in "${rows[@]}"; do
  machine=${row%%|*} driver=${row#*|}
  label="${machine:-scanline}${driver:+ -sound, $driver driver}"
  sound=()
  unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE
  if [ -n "$driver" ]; then
    sound=(-sound)
    export SDL_AUDIODRIVER=$driver SDL_DISKAUDIOFILE="$WORK/played.raw"
  fi
  rm -f rec.txt rec.txt.srm
  open_window out.txt "no window ($label)" padview.nes $machine "${sound[@]}" -record rec.txt
  case $driver in
    "") ;;
    bogus-driver) grep -q "^\.\.\.Opening sound device \.\.\.Couldn't open audio: " out.txt ;;
    *) grep -q '^\.\.\.Opening sound device \.\.\.ok$' out.txt ;;
  esac || { cat out.txt; fail "the sound device did not open as it should ($label)"; }
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 3
  hold 2 BackSpace
  wait_for 2 ended 1 || { cat out.txt; fail "no \"Rewound to\" line as Backspace came up ($label)"; }
  from=$(last_frame "Rewind from") to=$(last_frame "Rewound to")
  # A frame back per frame of the pace, give or take a few.
  python3 -c "import sys; sys.exit(0 if 60 * $HELD_MIN - 5 <= $((from - to)) <= 60 * $HELD_MAX + 5 else 1)" ||
    fail "$HELD_MIN-$HELD_MAX s of Backspace went back $((from - to)) frames ($label)"
  echo "$label: $HELD_MIN-$HELD_MAX s of Backspace went back $((from - to)) frames"
  sleep 1
  hold 0.3 BackSpace
  wait_for 10 ended 2 || fail "no second rewind ($label)"
  again=$(last_frame 'Rewind from')
  [ "$again" -gt "$to" ] || fail "play did not go on forward after the rewind ($label)"

  # Buttons held, then rewound to before they were, and P pressed with
  # Backspace still down: the rewind ends there and then, and the
  # recording, cut back to that frame, replays to the same picture.
  hold 1 o i
  sleep 0.5
  xdotool keydown BackSpace
  sleep 1.2
  xdotool key p
  wait_for 10 paused "$pid" || fail "P did not pause ($label)"
  wait_for 2 ended 3 || { cat out.txt; fail "P did not end the rewind ($label)"; }
  xdotool keyup BackSpace
  stop=$(last_frame "Rewound to")
  import -window "$wid" paused.png || fail "screenshot"
  xdotool key q
  wait_exit "$pid" 10 || fail "q did not quit ($label)"
  ended 3 || { cat out.txt; fail "the rewind ended at the pause went on ($label)"; }
  [ "$(tail -n1 rec.txt)" = "$stop end" ] ||
    { cat out.txt rec.txt; fail "the rewind ended at frame $stop, the recording at $(tail -n1 rec.txt) ($label)"; }
  "$KORVANE_RUN" padview.nes --input rec.txt $machine --png replay.png -q || fail "replay ($label)"
  same_image paused.png replay.png || { cat rec.txt; fail "the cut recording replays to another picture ($label)"; }
done
unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE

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
