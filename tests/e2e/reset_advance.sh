#!/usr/bin/env bash
# Ctrl+R and '.' in the real window under Xvfb, on both machines. The
# battery cartridge that counts its resets in $6000: Ctrl+R presses the
# reset button (RAM kept, so the count goes up), recorded as a reset line
# that korvane-run --input replays. While paused '.' runs exactly one
# frame each: the slot saves around five presses are five frames apart.
set -u
. "$(dirname "$0")/xvfb.bash"
use_cart srmcount
cd "$WORK"
cp "$CART" srmcount.nes

# The counter of the recording's "FRAME save N" line.
save_frame() { awk -v n="$1" '$2 == "save" && $3 == n {print $1}' rec.txt; }

for machine in "" -accurate; do
  rm -f srmcount.srm rec.txt rec.txt.srm
  open_window out.txt "no window $machine" srmcount.nes $machine -record rec.txt
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 0.5
  xdotool key ctrl+r
  wait_for 10 grep -q '^Reset$' out.txt || { cat out.txt; fail "Ctrl+R did not reset ($machine)"; }
  xdotool key p
  wait_for 10 paused "$pid" || fail "P did not pause ($machine)"
  xdotool key shift+F1
  wait_for 10 grep -q ' save 1$' rec.txt || { cat out.txt; fail "Shift+F1 saved nothing ($machine)"; }
  for _ in 1 2 3 4 5; do
    xdotool key period
    sleep 0.2
  done
  xdotool key shift+F2
  wait_for 10 grep -q ' save 2$' rec.txt || { cat out.txt; fail "Shift+F2 saved nothing ($machine)"; }
  a=$(save_frame 1) b=$(save_frame 2)
  [ $((b - a)) -eq 5 ] || { cat rec.txt; fail "five presses of '.' ran $((b - a)) frames ($machine)"; }
  xdotool key q
  wait_exit "$pid" 10 || fail "q did not quit ($machine)"
  grep -q '^[0-9]* reset$' rec.txt || { cat rec.txt; fail "no reset line recorded ($machine)"; }
  # Power-on counts 1, the reset 2: in the battery file and in the replay.
  [ "$(od -An -tu1 -N1 srmcount.srm | tr -d ' ')" = 2 ] || fail "srmcount.srm does not count the reset ($machine)"
  "$KORVANE_RUN" srmcount.nes --input rec.txt $machine --expect-mem 6000=02 -q ||
    fail "the replay of the reset line does not count 2 ($machine)"
done
echo "reset and frame advance window test passed"
