#!/usr/bin/env bash
# Tab in the real window under Xvfb: with -ff 8 the machine runs 8 (+/- 1)
# times the pace of 60 frames a second while Tab is held, and at the pace
# again once it is released. The frame counter cartridge prints a line per
# frame start.
set -u
. "$(dirname "$0")/xvfb.bash"
use_cart frames
cd "$WORK"

open_window out.txt "no window" "$CART" -ff 8
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5
xdotool keydown Tab
fast=$(frame_rate out.txt 0.5 3.5)
xdotool keyup Tab
near "$fast" 480 60 || fail "-ff 8 ran $fast frames a second, not 8 times 60"
normal=$(frame_rate out.txt 0.5 2.5)
near "$normal" 60 6 || fail "after Tab the pace is $normal frames a second"
xdotool key q
wait_exit "$pid" 10 || fail "q did not quit"

# A bad limit is refused before the window opens.
"$KORVANE_BIN" "$CART" -ff x >/dev/null 2>bad.txt </dev/null && fail "-ff x was taken"
grep -q -- '^korvane: -ff takes a whole multiple' bad.txt || { cat bad.txt; fail "no message for -ff x on standard error"; }
echo "fast forward window test passed"
