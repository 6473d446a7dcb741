#!/usr/bin/env bash
# -cheat in the window, on both machines: cheatview's backdrop is the ROM
# byte at $C000, which TPAGAA makes $16; the window shows korvane-run's
# picture with the same cheat, not the plain one.
set -u
. "$(dirname "$0")/xvfb.bash"
use_cart cheatview
cd "$WORK"

for machine in "" -accurate; do
  "$KORVANE_RUN" "$CART" $machine --frames 30 --png plain.png >/dev/null || fail "korvane-run $machine"
  "$KORVANE_RUN" "$CART" $machine -cheat TPAGAA --frames 30 --png ref.png >/dev/null || fail "korvane-run -cheat"
  same_image plain.png ref.png && fail "$machine: the cheat changes nothing in the runner's picture"

  open_window out.txt "$machine: no window" "$CART" $machine -cheat TPAGAA
  sleep 0.5
  import -window "$wid" shot.png || fail "screenshot"
  same_image shot.png ref.png || fail "$machine: the window does not show the cheat's picture"
  xdotool key q
  wait_exit "$pid" 1 || fail "$machine: q did not quit"
done
