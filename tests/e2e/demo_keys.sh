#!/usr/bin/env bash
# The bundled demo in the real window: keys held with xdotool light the same
# mask boxes as korvane-run --input, and q quits.
set -u
. "$(dirname "$0")/xvfb.bash"
[ -f "$DEMO_NES" ] || fail "missing $DEMO_NES"
cd "$WORK"

# The mask boxes: pixel (83+16k, 207) shows pad 1 bit k, (83+16k, 219) pad 2
# bit k. They stand in the still panel, so they can be compared while the
# scene scrolls.
panel() {
  local k out=""
  for k in 0 1 2 3 4 5 6 7; do
    out+="$(convert "$1" -format "%[pixel:p{$((83 + 16 * k)),207}] %[pixel:p{$((83 + 16 * k)),219}] " info:)"
  done
  echo "$out" >"$2"
}
same_panel() { cmp -s "$1" "$2"; }

"$KORVANE_RUN" "$DEMO_NES" --frames 60 --png idle.png >/dev/null || fail "korvane-run"
printf '0 81 42\n' >input.txt
"$KORVANE_RUN" "$DEMO_NES" --frames 60 --input input.txt --png held.png >/dev/null || fail "korvane-run --input"
panel idle.png idle_panel.png
panel held.png held_panel.png
same_panel idle_panel.png held_panel.png && fail "held buttons do not change the runner's panel"

open_window out.txt "no demo window" "$DEMO_NES"
sleep 0.5
import -window "$wid" shot_idle.png
panel shot_idle.png shot_idle_panel.png
same_panel shot_idle_panel.png idle_panel.png || fail "idle panel differs from korvane-run's"

xdotool windowfocus --sync "$wid" 2>/dev/null || true
# Player 1 A + Right (o, c); player 2 B + Left (keypad 9, keypad 4).
xdotool keydown o keydown c keydown KP_9 keydown KP_4
sleep 0.5
import -window "$wid" shot_held.png
xdotool keyup o keyup c keyup KP_9 keyup KP_4
panel shot_held.png shot_held_panel.png
same_panel shot_held_panel.png held_panel.png || fail "held keys do not light the same boxes as --input 81 42"

xdotool key q
wait_exit "$pid" 1 || fail "q did not end the demo within a second"
echo "demo key tests passed"
