#!/usr/bin/env bash
# -record and -play in the real window under Xvfb, on the demo (both pads
# move their players and light their boxes; Start stops the scroll). A
# session with held keys, a save and a load by key, then P and q: the
# recording replayed by korvane-run ends on the picture of the paused
# window, and -play in a second window, deaf to the keys sent meanwhile,
# reaches the same scene and goes on live. SIGTERM and SIGINT end a
# recording as completely as q; a killed one replays to near its end, and
# a window that cannot open leaves an existing recording alone.
set -u
. "$(dirname "$0")/xvfb.bash"
[ -f "$DEMO_NES" ] || fail "missing $DEMO_NES"
cd "$WORK"
cp "$DEMO_NES" demo.nes

# wait_for FILE PATTERN SECONDS: until a line of FILE matches.
wait_for() {
  local t=0
  until grep -q -- "$2" "$1"; do
    sleep 0.05
    t=$((t + 1))
    [ $t -lt $(($3 * 20)) ] || return 1
  done
}
# hold SECONDS KEYS...: the keys down together for a while.
hold() {
  local s=$1
  shift
  xdotool keydown "$@"
  sleep "$s"
  xdotool keyup "$@"
}
open_window rec_out.txt "no window with -record" demo.nes -record rec.txt
xdotool windowfocus --sync "$wid" 2>/dev/null || true
# An idle stretch first: the second window gets its keys during it.
sleep 3
hold 0.5 c KP_4                   # player 1 right, player 2 left
xdotool key shift+F1
wait_for rec_out.txt '^Save ok' 20 || { cat rec_out.txt; fail "Shift+F1 saved nothing"; }
hold 0.5 x KP_6 o                 # down, right, A: moved on from the save ...
xdotool key F1
wait_for rec_out.txt 'Load ok' 20 || { cat rec_out.txt; fail "F1 loaded nothing"; }
hold 0.4 s KP_8                   # ... and back at it: up, up
hold 0.3 l                        # Start stops the scroll
sleep 0.3
xdotool key p
for _ in $(seq 200); do
  xdotool search --pid "$pid" --name 'paused' >/dev/null 2>&1 && break
  sleep 0.05
done
xdotool search --pid "$pid" --name 'paused' >/dev/null 2>&1 || fail "P did not pause"
import -window "$wid" paused.png || fail "screenshot"
xdotool key q
wait_exit "$pid" 20
status=$?
[ $status -eq 0 ] || { cat rec_out.txt; fail "q gave status $status"; }
grep -q '^Recording ended at frame [0-9]* : rec.txt$' rec_out.txt || { cat rec_out.txt; fail "no end of recording reported"; }

# The file: both pads, the save and the load, the end; it replays.
grep -Eq '^[0-9]+ [0-9A-F]{2} [0-9A-F]{2}$' rec.txt || { cat rec.txt; fail "no mask lines"; }
awk '$2 ~ /^[0-9A-F][0-9A-F]$/ && $2 != "00" { a = 1 } $3 ~ /^[0-9A-F][0-9A-F]$/ && $3 != "00" { b = 1 }
     END { exit !(a && b) }' rec.txt || { cat rec.txt; fail "the masks of both pads are not in the recording"; }
grep -Eq '^[0-9]+ save 1$' rec.txt && grep -Eq '^[0-9]+ load 1$' rec.txt || { cat rec.txt; fail "save or load not recorded"; }
tail -n1 rec.txt | grep -Eq '^[0-9]+ end$' || { cat rec.txt; fail "the recording does not end with an end line"; }
grep -q '^# replay: korvane-run demo.nes --input rec.txt$' rec.txt || { cat rec.txt; fail "no replay command noted"; }

"$KORVANE_RUN" demo.nes --input rec.txt --png replay.png >run_out.txt 2>&1 || { cat run_out.txt; fail "korvane-run --input rec.txt"; }
same_image paused.png replay.png || { cat rec.txt; fail "korvane-run's replay ends on another picture than the paused window"; }

# -play: the keys sent during the replay (player 1 left, a load) count for
# nothing; once it ended the scene stands as it was and the keys are live.
open_window play_out.txt "no window with -play" demo.nes -play rec.txt
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool keydown w
xdotool key F1
sleep 0.4
xdotool keyup w
grep -q '^Replay ended' play_out.txt && fail "the replay ended before the keys sent during it were up"
wait_for play_out.txt '^Replay ended at frame [0-9]* : keyboard and gamepads are live$' 120 ||
  { cat play_out.txt; fail "the replay did not end"; }
sleep 0.3
import -window "$wid" played.png || fail "screenshot"
same_image paused.png played.png || fail "-play reaches another scene than the recorded window"
[ "$(grep -c 'Load ok' play_out.txt)" = 1 ] || { cat play_out.txt; fail "F1 during the replay was not ignored"; }
hold 0.4 w
import -window "$wid" live.png
same_image played.png live.png && fail "the keyboard is not live after the replay"
xdotool key q
wait_exit "$pid" 20
status=$?
[ $status -eq 0 ] || { cat play_out.txt; fail "q after -play gave status $status"; }

# A bad recording is refused before any window, with its line.
printf '0 00 00\n10 jump\n' >bad.txt
"$KORVANE_BIN" demo.nes -play bad.txt >bad_out.txt 2>bad_err.txt </dev/null
status=$?
[ $status -eq 2 ] || fail "a bad -play file gave status $status"
grep -q '^korvane: bad.txt:2: ' bad_err.txt || { cat bad_out.txt bad_err.txt; fail "no line number in the refusal on standard error"; }
grep -q 'Opening display' bad_out.txt && fail "the window opened for a bad -play file"
# SIGTERM and SIGINT end a recording as q does: complete, and it replays.
for sig in TERM INT; do
  open_window sig_out.txt "no window with -record ($sig)" demo.nes -record sig.txt
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  hold 0.3 c
  wait_for sig.txt '^[0-9]* 00 00$' 20 || { cat sig.txt; fail "SIG$sig: the held key was not recorded"; }
  kill -$sig "$pid"
  wait_exit "$pid" 20
  status=$?
  [ $status -eq 0 ] || { cat sig_out.txt; fail "SIG$sig while recording gave status $status"; }
  tail -n1 sig.txt | grep -Eq '^[0-9]+ end$' || { cat sig.txt; fail "SIG$sig: the recording has no end line"; }
  "$KORVANE_RUN" demo.nes --input sig.txt --hash >/dev/null 2>&1 || fail "SIG$sig: the recording does not replay"
done
# A killed window leaves a recording without an end line; the masks are
# repeated every 60 frames, so it replays to within a second of the kill,
# and the runner says where it stopped.
open_window kill_out.txt "no window with -record (KILL)" demo.nes -record kill.txt
wait_for kill.txt '^120 00 00$' 30 || { cat kill.txt; fail "SIGKILL: no repeated mask line"; }
kill -KILL "$pid"
wait_exit "$pid" 20
tail -n1 kill.txt | grep -Eq ' end$' && fail "SIGKILL: an end line was written"
last=$(grep -E '^[0-9]+ ' kill.txt | tail -n1 | cut -d' ' -f1)
"$KORVANE_RUN" demo.nes --input kill.txt --hash >kill_run.txt 2>&1 || { cat kill_run.txt; fail "SIGKILL: no replay"; }
grep -q "^korvane-run: kill.txt: no end line: replayed to frame $((last + 1))$" kill_run.txt ||
  { cat kill.txt kill_run.txt; fail "SIGKILL: the replay did not stop after the last line"; }
# An existing recording survives a window that cannot open.
cp kill.txt before.txt
SDL_VIDEODRIVER=nonesuch "$KORVANE_BIN" demo.nes -record kill.txt >novideo_out.txt 2>&1 </dev/null
status=$?
[ $status -eq 1 ] || { cat novideo_out.txt; fail "a window that cannot open gave status $status"; }
cmp -s before.txt kill.txt || fail "a window that could not open changed the recording"
ls -a | grep -q '\.korvane-' && fail "a temporary file was left behind"
echo "record and play tests passed"
