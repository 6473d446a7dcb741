#!/usr/bin/env bash
# Pacing of the window program without sound: 60 frames per second from
# the clock, and after a stop no racing to catch up; -fast and Tab held
# run unpaced, and the pace returns when Tab
# is released; P pauses (no frame advances, F12 and q still work) and
# resumes; F12 writes the picture korvane-run --png writes for that frame,
# never over an existing file.
set -u
. "$(dirname "$0")/xvfb.bash"
need python3
use_cart frames
cd "$WORK"
frames() { grep -c '^Color for background' "$1"; }

open_window paced.txt "no window" "$CART"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
fps=$(frame_rate paced.txt 0.5 4)
echo "paced: $fps frames per second"
near "$fps" 60 2 || fail "paced at $fps frames per second, expected 60"

# A stopped process resumes at the pace, without racing through the
# frames it missed (60 of them in a second).
kill -STOP "$pid"
sleep 1
n=$(frames paced.txt)
kill -CONT "$pid"
sleep 0.5
[ $(( $(frames paced.txt) - n )) -le 45 ] || fail "after a stop, $(( $(frames paced.txt) - n )) frames in 0.5 s: it caught up"

xdotool keydown Tab
fps=$(frame_rate paced.txt 0.3 1.5)
xdotool keyup Tab
echo "Tab held: $fps frames per second"
above "$fps" 300 || fail "Tab held runs at only $fps frames per second"
fps=$(frame_rate paced.txt 0.5 3.5)
echo "Tab released: $fps frames per second"
near "$fps" 60 2 || fail "after Tab, $fps frames per second instead of 60"

xdotool key p
wait_for 10 paused "$pid" || fail "P did not pause"
sleep 0.1
fps=$(frame_rate paced.txt 0 1.5)
near "$fps" 0 0 || fail "paused, the machine still ran $fps frames per second"
# Screenshots while paused: shot2 exists already and must stay as it is.
echo keep >frames-shot2.png
n=$(frames paced.txt)
xdotool key F12
wait_for 10 test -s frames-shot1.png
xdotool key F12
wait_for 10 test -s frames-shot3.png
[ -f frames-shot1.png ] && [ -f frames-shot3.png ] || { ls; cat paced.txt | grep -v Color; fail "F12 did not write frames-shot1.png and frames-shot3.png"; }
[ "$(cat frames-shot2.png)" = keep ] || fail "F12 wrote over frames-shot2.png"
grep -q '^Screenshot saved into file : frames-shot3.png$' paced.txt || fail "no line naming frames-shot3.png"
# The save keys work while paused, at the frame start the machine stands at.
xdotool key shift+F1
wait_for 10 grep -q '^Save ok$' paced.txt
[ -f frames1.SAV ] || { grep -v Color paced.txt; fail "Shift+F1 while paused saved nothing"; }
[ "$(frames paced.txt)" = "$n" ] || fail "frames ran while paused"
"$KORVANE_RUN" "$CART" --frames "$n" --png ref.png >/dev/null || fail "korvane-run"
cmp -s frames-shot1.png ref.png || fail "F12 at frame $n differs from korvane-run --frames $n --png"
cmp -s frames-shot3.png ref.png || fail "the second F12 differs from the first"
"$KORVANE_RUN" "$CART" --frames "$((n - 1))" --png before.png >/dev/null
same_image before.png ref.png && fail "the test cartridge shows the same picture in two frames"

xdotool key p
fps=$(frame_rate paced.txt 0.5 3)
echo "resumed: $fps frames per second"
near "$fps" 60 2 || fail "resumed at $fps frames per second"
xdotool key p
wait_for 10 paused "$pid" || fail "P did not pause again"
xdotool key q
wait_exit "$pid" 2
status=$?
[ $status -eq 0 ] || fail "q while paused gave status $status"

open_window fast.txt "-fast: no window" "$CART" -fast
fps=$(frame_rate fast.txt 0.5 2)
echo "-fast: $fps frames per second"
above "$fps" 300 || fail "-fast runs at only $fps frames per second"
kill -TERM "$pid"
wait_exit "$pid" 2 || fail "-fast: SIGTERM did not end the run"
# With sound the device paces (SDL's disk driver plays in real time); Tab
# held skips its wait, and on release the device's pace comes back.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/played.u8" open_window sound.txt "-sound: no window" "$CART" -sound
xdotool windowfocus --sync "$wid" 2>/dev/null || true
grep -q '^\.\.\.Opening sound device \.\.\.ok$' sound.txt || { grep -v Color sound.txt; fail "-sound: device not opened"; }
xdotool keydown Tab
fps=$(frame_rate sound.txt 0.5 2)
xdotool keyup Tab
echo "-sound, Tab held: $fps frames per second"
above "$fps" 300 || fail "-sound, Tab held: only $fps frames per second"
fps=$(frame_rate sound.txt 1 4)
echo "-sound, Tab released: $fps frames per second"
near "$fps" 60 3 || fail "-sound, Tab released: $fps frames per second instead of 60"
kill -TERM "$pid"
wait_exit "$pid" 3 || fail "-sound: SIGTERM did not end the run"
echo "pacing tests passed"
