#!/usr/bin/env bash
# Save states in the real window under Xvfb: Shift+F1 saves, holding o moves
# the picture on, F1 brings the saved picture back, q quits with status 0.
set -u
# Under the sanitizers SDL's system libraries (D-Bus) leak at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
. "$(dirname "$0")/xvfb.bash"
use_cart statestep
cd "$WORK"

# press KEYS...: holds the keys long enough for several frame starts.
press() {
  xdotool keydown "$@"
  sleep 0.4
  xdotool keyup "$@"
  sleep 0.4
}

open_window out.txt "no window titled 'Korvane, the nes emulator'" "$CART"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5

import -window "$wid" saved.png || fail "screenshot"
press shift F1
[ -f statestep1.SAV ] || { cat out.txt; fail "Shift+F1 wrote no statestep1.SAV"; }
[ "$(stat -c %s statestep1.SAV)" = 82357 ] || fail "statestep1.SAV is $(stat -c %s statestep1.SAV) bytes"

press o
import -window "$wid" moved.png || fail "screenshot"
same_image saved.png moved.png && fail "holding o did not change the picture"

press F1
import -window "$wid" loaded.png || fail "screenshot"
same_image saved.png loaded.png || fail "F1 did not bring the saved picture back"

xdotool key q
wait_exit "$pid" 5
status=$?
[ $status -eq 0 ] || { cat out.txt; fail "q gave status $status"; }

# The messages, once each (one per press) and in order.
expected=$'Saving state into file : statestep1.SAV\nSave ok\nLoading state from file : statestep1.SAV\nId string : Pyxo Save State V1Load ok'
got=$(grep -E '^(Saving|Save|Loading|Id string|Cannot)' out.txt)
[ "$got" = "$expected" ] || { cat out.txt; fail "messages were: $got"; }
echo "save state window test passed"
