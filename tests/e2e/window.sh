#!/usr/bin/env bash
# The real window under Xvfb: title and size, picture equal to korvane-run's,
# joypad keys reach the cartridge, q quits, -dres.
set -u
. "$(dirname "$0")/xvfb.bash"
use_cart padview
cd "$WORK"

for mode in normal dres; do
  opt=""; size=256x240
  [ $mode = dres ] && { opt="-dres"; size=640x480; }

  "$KORVANE_RUN" "$CART" $opt --frames 30 --png ref.png >/dev/null || fail "korvane-run $opt"
  printf '0 01 00\n' >input.txt
  "$KORVANE_RUN" "$CART" $opt --frames 30 --input input.txt --png ref_a.png >/dev/null || fail "korvane-run --input"
  same_image ref.png ref_a.png && fail "holding A changes nothing in the runner's picture"

  open_window out_$mode.txt "$mode: no window titled 'Korvane, the nes emulator'" "$CART" $opt
  [ "$(window_size "$wid")" = "$size" ] || fail "$mode: window is $(window_size "$wid"), expected $size"

  sleep 0.5
  import -window "$wid" shot.png || fail "screenshot"
  same_image shot.png ref.png || fail "$mode: window picture differs from korvane-run --png"

  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool keydown o
  sleep 0.5
  import -window "$wid" shot_a.png
  xdotool keyup o
  same_image shot_a.png ref_a.png || fail "$mode: holding o does not show button A"
  sleep 0.3
  import -window "$wid" shot_b.png
  same_image shot_b.png ref.png || fail "$mode: releasing o does not clear button A"

  xdotool key q
  wait_exit "$pid" 1
  status=$?
  [ $status -eq 0 ] || fail "$mode: q gave status $status within a second"
  grep -q "Trying to emulate $CART" out_$mode.txt || fail "$mode: launch lines missing"
done
echo "window tests passed"
