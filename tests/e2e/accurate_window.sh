#!/usr/bin/env bash
# The accurate machine in the real window under Xvfb: its picture equals
# korvane-run -accurate --png (plain, -dres and -scale 2, idle and with A
# held, and as F12 saves it), pause holds the machine still, a
# slot saved and loaded by key lands in NAMEn.accurate.sav, a scanline
# snapshot renamed into its place and a damaged slot file are refused with
# the picture untouched,
# and a -record session replays in korvane-run -accurate to the picture of
# the paused window.
set -u
. "$(dirname "$0")/xvfb.bash"
ASM="$(cd "$(dirname "$0")/../asm" && pwd)"
cd "$WORK"

# press KEYS...: holds the keys long enough for several frame starts.
press() {
  xdotool keydown "$@"
  sleep 0.4
  xdotool keyup "$@"
  sleep 0.4
}

use_cart padview
printf '# replay: korvane-run padview.nes --input a.txt -accurate\n0 01 00\n' >a.txt
for mode in normal dres; do
  opt=""; size=256x240
  [ $mode = dres ] && { opt="-dres"; size=512x480; }
  "$KORVANE_RUN" "$CART" -accurate $opt --frames 30 --png ref.png >/dev/null || fail "korvane-run -accurate $opt"
  "$KORVANE_RUN" "$CART" -accurate $opt --frames 30 --input a.txt --png ref_a.png >/dev/null ||
    fail "korvane-run -accurate --input"
  same_image ref.png ref_a.png && fail "$mode: holding A changes nothing in the runner's picture"

  open_window out_$mode.txt "$mode: no window" "$CART" -accurate $opt
  [ "$(window_size "$wid")" = "$size" ] || fail "$mode: window is $(window_size "$wid"), expected $size"
  sleep 0.5
  import -window "$wid" shot.png || fail "screenshot"
  same_image shot.png ref.png || fail "$mode: window picture differs from korvane-run -accurate --png"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool keydown o
  sleep 0.5
  import -window "$wid" shot_a.png
  xdotool keyup o
  same_image shot_a.png ref_a.png || fail "$mode: holding o does not show button A"
  shots=$(ls padview-shot*.png 2>/dev/null | wc -l)
  xdotool key F12
  wait_for 10 test -f "padview-shot$((shots + 1)).png" || { cat out_$mode.txt; fail "$mode: F12 wrote no screenshot"; }
  sleep 0.2
  same_image "padview-shot$((shots + 1)).png" ref.png || fail "$mode: the F12 screenshot differs from korvane-run --png"
  xdotool key q
  wait_exit "$pid" 2 || fail "$mode: q did not end the window program"
  grep -q "Mapper used         : 0" out_$mode.txt || fail "$mode: no loader report"
done

# -scale 2 opens 512x480 with the picture doubled; while paused, a held key
# changes nothing, and once resumed it shows.
"$KORVANE_RUN" "$CART" -accurate --frames 30 --png ref.png >/dev/null || fail "korvane-run -accurate"
"$KORVANE_RUN" "$CART" -accurate --frames 30 --input a.txt --png ref_a.png >/dev/null || fail "korvane-run --input"
open_window out_scale.txt "no window with -scale 2" "$CART" -accurate -scale 2
[ "$(window_size "$wid")" = 512x480 ] || fail "-scale 2: window is $(window_size "$wid")"
sleep 0.5
import -window "$wid" shot.png || fail "screenshot"
convert ref.png -sample 200% ref2.png
same_image shot.png ref2.png || fail "-scale 2: the picture is not the 1x picture doubled"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key p
wait_for 10 paused "$pid" || fail "P did not pause"
xdotool keydown o
sleep 0.5
import -window "$wid" shot.png
same_image shot.png ref2.png || { xdotool keyup o; fail "paused, holding o changed the picture"; }
xdotool key p
sleep 0.5
import -window "$wid" shot_a.png
xdotool keyup o
convert ref_a.png -sample 200% ref2_a.png
same_image shot_a.png ref2_a.png || fail "resumed, holding o does not show button A"
xdotool key q
wait_exit "$pid" 2 || fail "-scale 2: q did not end the window program"

# Slots: Shift+F1 saves, holding o steps the backdrop on, F1 brings it back.
# The save-state cartridge enables NMI at once, which the console ignores
# until the PPU has warmed up: this copy waits for two vertical blanks first.
need ca65 ld65 python3
sed 's/^  txs$/  txs\nwarm1:\n  bit $2002\n  bpl warm1\nwarm2:\n  bit $2002\n  bpl warm2/' "$ASM/statestep.s" >statestep.s
grep -q '^warm2:' statestep.s || fail "no warm-up inserted into statestep.s"
ca65 -o statestep.o statestep.s && ld65 -C "$ASM/nrom.cfg" -o statestep.nes statestep.o || fail "cannot assemble statestep.s"
"$KORVANE_RUN" statestep.nes --frames 10 --save 2@5 >/dev/null || fail "korvane-run --save"
mv statestep2.SAV statestep2.accurate.sav
WINDOW_ERR=err.txt open_window out.txt "no window for the slots" statestep.nes -accurate
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5
import -window "$wid" saved.png || fail "screenshot"
press shift F1
[ -f statestep1.accurate.sav ] || { cat out.txt; fail "Shift+F1 wrote no statestep1.accurate.sav"; }
[ -e statestep1.SAV ] && fail "the accurate machine wrote the scanline machine's slot"
# Slot 3: the saved file with two bytes flipped.
python3 - <<'PY' || fail "cannot write the damaged slot"
d = bytearray(open('statestep1.accurate.sav', 'rb').read())
d[len(d) // 2] ^= 0x01
d[len(d) // 3] ^= 0x80
open('statestep3.accurate.sav', 'wb').write(d)
PY
press o
import -window "$wid" moved.png || fail "screenshot"
same_image saved.png moved.png && fail "holding o did not change the picture"
press F2
import -window "$wid" refused.png || fail "screenshot"
same_image moved.png refused.png || fail "the refused load changed the picture"
press F3
import -window "$wid" damaged.png || fail "screenshot"
same_image moved.png damaged.png || fail "the damaged slot's load changed the picture"
press F1
import -window "$wid" loaded.png || fail "screenshot"
same_image saved.png loaded.png || fail "F1 did not bring the saved picture back"
xdotool key q
wait_exit "$pid" 5 || { cat out.txt; fail "q did not end the window program"; }
# The original lines on standard output, the reason for the refusal on
# standard error.
expected="Saving state into file : statestep1.accurate.sav
Save ok
Loading state from file : statestep2.accurate.sav
Cannot load state
Loading state from file : statestep3.accurate.sav
Cannot load state
Loading state from file : statestep1.accurate.sav
Load ok"
got=$(grep -E '^(Saving|Save|Loading|Load|Cannot)' out.txt)
[ "$got" = "$expected" ] || { cat out.txt; fail "messages were: $got"; }
[ "$(cat err.txt)" = "korvane: statestep2.accurate.sav is a snapshot of the scanline machine (loaded without -accurate)
korvane: snapshot refused: damaged (checksum)" ] ||
  { cat err.txt; fail "the refusal's reason is not on standard error"; }

# A recording on the accurate machine: notes the machine, replays exactly,
# and the scanline machine refuses it.
open_window rec_out.txt "no window with -record" statestep.nes -accurate -record rec.txt
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5
press o
press shift F3
press o
press F3
press o
xdotool key p
wait_for 10 paused "$pid" || fail "P did not pause"
import -window "$wid" paused.png || fail "screenshot"
xdotool key q
wait_exit "$pid" 5 || { cat rec_out.txt; fail "q did not end the recording window"; }
grep -q '^# replay: korvane-run statestep.nes --input rec.txt -accurate$' rec.txt || { cat rec.txt; fail "no replay line"; }
grep -Eq '^[0-9]+ load 3$' rec.txt || { cat rec.txt; fail "the load is not in the recording"; }
"$KORVANE_RUN" statestep.nes -accurate --input rec.txt --png replay.png >run_out.txt 2>&1 ||
  { cat run_out.txt; fail "korvane-run -accurate --input rec.txt"; }
same_image paused.png replay.png || { cat rec.txt; fail "the replay ends on another picture than the paused window"; }
"$KORVANE_RUN" statestep.nes --input rec.txt >/dev/null 2>&1
[ $? -eq 2 ] || fail "the scanline machine took the accurate machine's recording"
"$KORVANE_BIN" statestep.nes -play rec.txt >play_out.txt 2>&1 </dev/null
[ $? -eq 2 ] || { cat play_out.txt; fail "korvane -play took the accurate machine's recording without -accurate"; }
grep -q "a recording made on the accurate machine" play_out.txt || { cat play_out.txt; fail "no reason given"; }
# The front-loader's model is noted for the replay; a player's palette
# colours the window as it colours the runner's pictures, and a bad one
# stops the window program before anything opens.
head -c 1536 /dev/urandom >mine.pal
open_window warm_out.txt "no window with -warmup -palette" statestep.nes -accurate -warmup -palette mine.pal -record warm.txt
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5
xdotool key p
wait_for 10 paused "$pid" || fail "P did not pause"
import -window "$wid" warm.png || fail "screenshot"
xdotool key q
wait_exit "$pid" 5 || { cat warm_out.txt; fail "q did not end the -warmup window"; }
grep -q '^# replay: korvane-run statestep.nes --input warm.txt -accurate -warmup$' warm.txt ||
  { cat warm.txt; fail "the replay line does not note -warmup"; }
"$KORVANE_RUN" statestep.nes -accurate -warmup -palette mine.pal --input warm.txt --png warm_replay.png >run_out.txt 2>&1 ||
  { cat run_out.txt; fail "korvane-run -warmup -palette --input warm.txt"; }
same_image warm.png warm_replay.png || fail "the window's colours are not the palette file's"
head -c 100 /dev/zero >bad.pal
"$KORVANE_BIN" statestep.nes -accurate -palette bad.pal >bad_out.txt 2>&1 </dev/null
[ $? -eq 1 ] || { cat bad_out.txt; fail "korvane took a 100-byte palette"; }
grep -q "bad.pal: a .pal file holds 192 bytes" bad_out.txt || { cat bad_out.txt; fail "no reason for the bad palette"; }
echo "accurate window tests passed"
