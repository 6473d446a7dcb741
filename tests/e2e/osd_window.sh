#!/usr/bin/env bash
# On-screen messages in the real window under Xvfb, on both machines: P
# shows "Paused" over the scaled picture's top-left corner for about two
# seconds while the F12 shot of the same frame is korvane-run --png's
# picture; once the message is gone the window shows that picture alone
# and the title keeps "(paused)". With -no-osd nothing is drawn over it.
set -u
. "$(dirname "$0")/xvfb.bash"
use_cart srmcount
cd "$WORK"
cp "$CART" srmcount.nes
WINDOW_OSD=

# The window's picture at 2x (the window is the picture's size).
grab() { import -window "$wid" "$1" || fail "screenshot $1"; }
# Rows below the message box.
below() { convert "$1" -crop 512x420+0+60 +repage "$2"; }

for machine in "" -accurate; do
  rm -f srmcount.srm srmcount-shot*.png
  "$KORVANE_RUN" srmcount.nes $machine --png run.png -q || fail "korvane-run $machine"
  convert run.png -scale 200% run2.png
  open_window out.txt "no window $machine" srmcount.nes $machine -scale 2
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 0.5
  xdotool key p
  wait_for 10 paused "$pid" || fail "P did not pause ($machine)"
  sleep 0.3
  xdotool key F12
  wait_for 10 test -s srmcount-shot1.png || { cat out.txt; fail "F12 saved no shot ($machine)"; }
  sleep 0.3
  grab message.png
  same_image srmcount-shot1.png run.png || fail "the F12 shot is not korvane-run's picture ($machine)"
  same_image message.png run2.png && fail "no message over the window ($machine)"
  below message.png a.png
  below run2.png b.png
  same_image a.png b.png || fail "the message reaches below the top-left corner ($machine)"
  sleep 2.5
  grab faded.png
  same_image faded.png run2.png || fail "the message did not go away ($machine)"
  paused "$pid" || fail "the title lost (paused) ($machine)"
  xdotool key q
  wait_exit "$pid" 10 || fail "q did not quit ($machine)"

  rm -f srmcount.srm
  open_window out.txt "no window -no-osd $machine" srmcount.nes $machine -scale 2 -no-osd
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 0.5
  xdotool key p
  wait_for 10 paused "$pid" || fail "P did not pause ($machine)"
  sleep 0.3
  grab plain.png
  same_image plain.png run2.png || fail "-no-osd drew over the picture ($machine)"
  xdotool key q
  wait_exit "$pid" 10 || fail "q did not quit ($machine)"
done
echo "on-screen message window test passed"
