#!/usr/bin/env bash
# -keys FILE in the real window under Xvfb: player 1's A on J and quit on
# Escape; J then shows button A (korvane-run's picture with A held), O no
# longer does, Q no longer quits and Escape does. A bad line is refused
# with its number and status 1 before any window opens.
set -u
. "$(dirname "$0")/xvfb.bash"
use_cart padview
cd "$WORK"

printf '0 01 00\n' >a.txt
"$KORVANE_RUN" "$CART" --png ref.png -q || fail "korvane-run"
"$KORVANE_RUN" "$CART" --input a.txt --frames 60 --png ref_a.png -q || fail "korvane-run --input"
printf '# player 1 A on J\np1.a = J\nquit = Escape\n' >keys.txt

# shot_with KEY FILE: the window's picture while KEY is held.
shot_with() {
  xdotool keydown "$1"
  sleep 0.5
  import -window "$wid" "$2" || fail "screenshot"
  xdotool keyup "$1"
  sleep 0.3
}

open_window out.txt "no window with -keys" "$CART" -keys keys.txt
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5
shot_with j j.png
same_image j.png ref_a.png || fail "J does not play button A"
shot_with o o.png
same_image o.png ref.png || fail "O still plays button A"
xdotool key q
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "Q still quits"
xdotool key Escape
wait_exit "$pid" 10 || fail "Escape did not quit"

printf 'p1.a = J\nbogus line\n' >bad.txt
"$KORVANE_BIN" "$CART" -keys bad.txt >bad_out.txt 2>bad_err.txt </dev/null
status=$?
[ $status -eq 1 ] || { cat bad_out.txt bad_err.txt; fail "a bad keys file gave status $status"; }
grep -q '^korvane: bad.txt:2: ' bad_err.txt || { cat bad_err.txt; fail "the bad line is not named on standard error"; }
grep -q 'Opening display' bad_out.txt && fail "the window opened with a bad keys file"
echo "keys file window test passed"
