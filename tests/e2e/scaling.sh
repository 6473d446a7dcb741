#!/usr/bin/env bash
# The resizable window: at any size the picture is the 1x picture scaled by
# the largest whole factor that fits, nearest neighbour, centred, black
# around, paused or not; -scale 3 opens 768x720, and so does -scale 8 on
# a screen too small for it; F11 and Alt+Enter toggle
# fullscreen, and the window manager's close quits even while paused (both
# with a window manager, when one is installed).
set -u
. "$(dirname "$0")/xvfb.bash"
use_cart padview
cd "$WORK"

"$KORVANE_RUN" "$CART" --frames 30 --png ref.png >/dev/null || fail "korvane-run"
"$KORVANE_RUN" "$CART" -dres --frames 30 --png ref_dres.png >/dev/null || fail "korvane-run -dres"

# expect REF WxH: the picture the window must show at that size.
expect() {
  local w=${2%x*} h=${2#*x} iw ih n
  read -r iw ih < <(identify -format '%w %h' "$1")
  n=$(( w / iw < h / ih ? w / iw : h / ih ))
  [ $n -lt 1 ] && n=1
  convert "$1" -sample $((n * 100))% -background black -gravity center -extent "$2" expect.png
}

# check_size ID WxH REF: resize the window and compare its picture.
check_size() {
  xdotool windowsize --sync "$1" "${2%x*}" "${2#*x}" 2>/dev/null
  sleep 0.4
  [ "$(window_size "$1")" = "$2" ] || fail "window is $(window_size "$1") after resizing to $2"
  import -window "$1" shot.png || fail "screenshot"
  expect "$3" "$2"
  same_image shot.png expect.png || { cp shot.png "/tmp/scaling-$2.png" 2>/dev/null; fail "picture at $2 is not $3 scaled and centred"; }
}

open_window out.txt "no window" "$CART"
# At the top left, so that larger sizes stay on the 1024x768 screen.
xdotool windowmove --sync "$wid" 0 0 2>/dev/null
sleep 0.3
import -window "$wid" shot.png
same_image shot.png ref.png || fail "the start size does not show exactly the 1x picture"
for size in 768x720 800x700 1000x500 300x250 512x480 256x240; do
  check_size "$wid" "$size" ref.png
done
# Paused, the window still redraws when it is resized.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key p
sleep 0.3
check_size "$wid" 768x720 ref.png
check_size "$wid" 256x240 ref.png
xdotool key p
xdotool key q
wait_exit "$pid" 2 || fail "q did not quit"

open_window out_dres.txt "-dres: no window" "$CART" -dres
xdotool windowmove --sync "$wid" 0 0 2>/dev/null
for size in 1000x760 640x480; do
  check_size "$wid" "$size" ref_dres.png
done
kill -TERM "$pid"
wait_exit "$pid" 2 || fail "-dres: SIGTERM did not end the run"

open_window out3.txt "-scale 3: no window" "$CART" -scale 3
sleep 0.4
[ "$(window_size "$wid")" = 768x720 ] || fail "-scale 3 opened $(window_size "$wid")"
import -window "$wid" shot.png
expect ref.png 768x720
same_image shot.png expect.png || fail "-scale 3: picture is not the 1x picture tripled"
kill -TERM "$pid"
wait_exit "$pid" 2 || fail "-scale 3: SIGTERM did not end the run"

# A factor larger than the 1024x768 screen opens at the largest that fits.
open_window out8.txt "-scale 8: no window" "$CART" -scale 8
sleep 0.4
[ "$(window_size "$wid")" = 768x720 ] || fail "-scale 8 opened $(window_size "$wid") on a 1024x768 screen"
grep -q '^-scale 8 does not fit the display.s 1024x768: the window opens at 3$' out8.txt ||
  { cat out8.txt; fail "-scale 8: no line saying the factor was lowered"; }
kill -TERM "$pid"
wait_exit "$pid" 2 || fail "-scale 8: SIGTERM did not end the run"

# Fullscreen needs a window manager to grant it; without one the keys must
# at least leave the window working.
wm=""
if command -v openbox >/dev/null 2>&1; then
  openbox >"$WORK/wm.log" 2>&1 &
  PIDS+=("$!")
  wm=openbox
  sleep 0.5
fi
open_window out_fs.txt "fullscreen: no window" "$CART"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.3
for key in F11 alt+Return; do
  xdotool key "$key"
  sleep 0.8
  if [ -n "$wm" ]; then
    [ "$(window_size "$wid")" = 1024x768 ] || fail "$key: window is $(window_size "$wid"), not the 1024x768 screen"
    import -window "$wid" shot.png
    expect ref.png 1024x768
    same_image shot.png expect.png || fail "$key: fullscreen picture is not the 1x picture tripled and centred"
  fi
  xdotool key "$key"
  sleep 0.8
  [ "$(window_size "$wid")" = 256x240 ] || fail "$key again: window is $(window_size "$wid"), not 256x240"
  import -window "$wid" shot.png
  same_image shot.png ref.png || fail "$key again: the picture is not the 1x picture"
done
if [ -n "$wm" ]; then
  # The window manager's close (Alt+F4) is the close button: it quits,
  # paused too.
  xdotool key p
  sleep 0.3
  xdotool key alt+F4
  wait_exit "$pid" 2
  status=$?
  [ $status -eq 0 ] || fail "closing the paused window gave status $status"
else
  xdotool key q
  wait_exit "$pid" 2 || fail "fullscreen: q did not quit"
fi
echo "scaling tests passed${wm:+ (fullscreen and close under $wm)}"
