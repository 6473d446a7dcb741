#!/usr/bin/env bash
# The real audio device: SDL's disk driver records what the device plays.
# The note cartridge's two notes must come out whole and in order, the
# device must pace the machine at 60 frames per second (the accurate
# machine: at the console's 60.0988, by the length of its queue), a driver
# that cannot open must leave the run going on silently, and -volume and
# the M key must change only what the device plays.
set -u
. "$(dirname "$0")/xvfb.bash"
need python3
use_cart note
cd "$WORK"
# Under AddressSanitizer: SDL's system libraries (D-Bus, X) keep some
# allocations until exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The cartridge makes every frame start report its background colour, so
# the lines count the frames.
frames() { grep -c '^Color for background : 1$' "$1"; }

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/played.u8" \
  "$KORVANE_BIN" "$CART" -sound >out.txt 2>&1 </dev/null &
pid=$!
PIDS+=("$pid")
# The machine computes a ring pass (5 or 6 frames) at each callback, then
# waits: time the bursts of frame starts, from the first after 1.5 s to the
# last before 6 s, so that partial bursts do not blur the rate.
fps=$(python3 - out.txt <<'PY'
import sys, time
def frames():
    with open(sys.argv[1], 'rb') as f:
        return f.read().count(b'Color for background : 1\n')
start = time.monotonic()
bursts = []  # (time of a burst's first frame, count before it)
last, last_change = frames(), start
while time.monotonic() - start < 6:
    time.sleep(0.002)
    n, t = frames(), time.monotonic()
    if n != last:
        if t - last_change > 0.03 and t - start > 1.5:
            bursts.append((t, last))
        last, last_change = n, t
if len(bursts) < 2:
    print(0)
else:
    (t1, n1), (t2, n2) = bursts[0], bursts[-1]
    print(f"{(n2 - n1) / (t2 - t1):.2f}")
PY
)
kill -TERM "$pid"
wait_exit "$pid" 3
status=$?
[ $status -eq 0 ] || { grep -v Color out.txt; fail "SIGTERM gave status $status"; }
grep -q '^\.\.\.Opening sound device \.\.\.ok$' out.txt || { grep -v Color out.txt; fail "device not opened"; }
echo "emulation: $fps frames per second"
python3 -c "import sys; sys.exit(0 if abs($fps - 60) <= 2 else 1)" || fail "the device paced the machine at $fps fps"

# The played stream: unsigned 8-bit mono at 22025 Hz. Pulse 1 at period 253
# for 120 frames, then pulse 2 at period 380 for 120 frames, then silence.
python3 - "$WORK/played.u8" <<'PY' || fail "played stream"
import sys
# SDL plays its own silence ($80) while the device is still paused, before
# the first callback; that is not the machine's output.
d = open(sys.argv[1], 'rb').read().strip(b'\x80')
print(f"played: {len(d)} samples, {len(d) / 22025:.2f} s")
edges = [i for i in range(1, len(d)) if d[i - 1] == 0 and d[i] != 0]
levels = set(d)
if not levels <= {0, 127}:
    sys.exit(f"unexpected levels {sorted(levels)}")
gaps = [b - a for a, b in zip(edges, edges[1:])]
# Runs of equal cycle lengths (within a sample of the expected one).
def run(expect, start):
    i = start
    while i < len(gaps) and abs(gaps[i] - expect) <= 1.5:
        i += 1
    return i
want1, want2 = 22025 * 254 / 111734, 22025 * 381 / 111734
i = 0
while i < len(gaps) and abs(gaps[i] - want1) > 1.5:
    i += 1
j = run(want1, i)
k = run(want2, j)
if j == i or k == j or k != len(gaps):
    sys.exit(f"notes not found whole: edges {len(edges)}, runs {i}-{j}-{k} of {len(gaps)}")
note1 = edges[j] - edges[i]
note2 = edges[k] - edges[j]
f1 = 22025 * (j - i) / note1
f2 = 22025 * (k - j) / note2
print(f"note 1: {f1:.2f} Hz over {note1} samples; note 2: {f2:.2f} Hz over {note2} samples")
frame = 120 * 367
# Each note lasts 120 frames of 367 samples, give or take one cycle: a lost or
# repeated ring pass would change that by 2048.
ok = (abs(f1 - 111734 / 254) < 0.5 and abs(f2 - 111734 / 381) < 0.5
      and abs(note1 - frame) < 100 and abs(note2 - frame) < 100)
if any(d[edges[k] + 80:]):
    sys.exit("sound after the cartridge turned it off")
sys.exit(0 if ok else "wrong pitch or length")
PY

# -volume 50 on the scanline machine: its two levels, 0 and 127, halfway
# to the level it rests at, 0; M mutes the device to that same 0 (never a
# step to 128) until pressed again, and the note goes on meanwhile.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/half.u8"
open_window half8.txt "-volume 50: no window" "$CART" -sound -volume 50
unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE
sleep 1
xdotool windowfocus --sync "$wid" key m
sleep 0.8
xdotool windowfocus --sync "$wid" key m
sleep 0.8
kill -TERM "$pid"
wait_exit "$pid" 3 || fail "-volume 50: SIGTERM"
python3 - "$WORK/half.u8" <<'PY' || fail "-volume 50 and mute: played levels"
import sys
# SDL's own silence ($80) while the device is paused is not the machine's.
d = open(sys.argv[1], 'rb').read().strip(b'\x80')
levels = set(d)
print(f"-volume 50: levels {sorted(levels)}")
if levels != {0, 63}:
    sys.exit("not 0 and 127 halfway to 0")
run, longest, at = 0, 0, 0
for i, v in enumerate(d):
    run = run + 1 if v == 0 else 0
    if run > longest:
        longest, at = run, i
after = any(d[at + 1:at + 2205])
print(f"muted: {longest / 22025:.2f} s of rest level, then {'sound' if after else 'nothing'}")
if longest < 0.4 * 22025 or not after:
    sys.exit("no mute inside the note")
PY

# A driver that cannot open: the message, then the machine runs on, paced
# by the clock instead of the device.
SDL_AUDIODRIVER=bogus-driver "$KORVANE_BIN" "$CART" -sound >bogus.txt 2>&1 </dev/null &
pid=$!
PIDS+=("$pid")
fps=$(frame_rate bogus.txt 1 4)
kill -TERM "$pid"
wait_exit "$pid" 3
status=$?
[ $status -eq 0 ] || fail "bogus driver: SIGTERM gave status $status"
grep -q '^\.\.\.Opening sound device \.\.\.Couldn'"'"'t open audio: .\+$' bogus.txt ||
  { grep -v Color bogus.txt; fail "bogus driver: no \"Couldn't open audio\" line"; }
grep -q '^\* Trying to emulate' bogus.txt || fail "bogus driver: the run did not start"
near "$fps" 60 2 || fail "bogus driver: $fps frames per second, expected 60"
echo "bogus driver: $(grep -o "Couldn't open audio: .*" bogus.txt), $fps frames per second"
# The accurate machine: its signed 16-bit samples at 48000 Hz through SDL's
# queue, whose device paces the machine. Over 20 s the frames run must match
# the samples the device took at the console's 60.0988 frames a second, the
# clock must never have stood in for the device, and the queue must never
# have held more than three frames (KORVANE_SOUND_STATS: the program's own
# count, written at exit).
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/played.s16" KORVANE_SOUND_STATS="$WORK/stats.txt" \
  "$KORVANE_BIN" "$CART" -accurate -sound >acc.txt 2>&1 </dev/null &
pid=$!
PIDS+=("$pid")
sleep 20
kill -TERM "$pid"
wait_exit "$pid" 3
status=$?
[ $status -eq 0 ] || { cat acc.txt; fail "accurate: SIGTERM gave status $status"; }
grep -q '^\.\.\.Opening sound device \.\.\.ok$' acc.txt || { cat acc.txt; fail "accurate: device not opened"; }
grep -q 'frames=' acc.txt && fail "accurate: the pacing figures reached standard output"
[ -s stats.txt ] || fail "accurate: no pacing figures"
echo "accurate machine: $(cat stats.txt)"
python3 - stats.txt <<'PY' || fail "accurate: device pacing"
import sys
f = dict(kv.split('=') for kv in open(sys.argv[1]).read().split())
frames, consumed = int(f['frames']), int(f['consumed'])
ratio = frames / (consumed * 60.0988 / 48000)
print(f"accurate: {frames} frames over {consumed} samples played: {ratio:.4f} of the console's rate")
if frames < 1000:
    sys.exit("too few frames for 20 s")
if abs(ratio - 1) > 0.005:
    sys.exit("frames and samples apart by more than 0.5%")
if int(f['clock']) != 0:
    sys.exit(f"the clock paced {f['clock']} frames")
if int(f['queue-max']) > 3 * 48000 / 60.0988:
    sys.exit(f"the queue held {f['queue-max']} samples, over three frames")
PY
# Pulse 1 at period 253: 1789773 / 16 / 254 = 440.4 Hz, from the median
# time between upward swings through a band round zero (gaps in the queue
# play zeros, which neither swing nor count).
cat >swing.py <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
s = struct.unpack('<%dh' % (len(d) // 2), d[:len(d) // 2 * 2])
def swings(window, band):
    ups, state = [], 0
    for i, v in enumerate(window):
        if state <= 0 and v > band:
            ups.append(i)
            state = 1
        elif state >= 0 and v < -band:
            state = -1
    return ups
def pitch(window, band):
    ups = swings(window, band)
    gaps = sorted(b - a for a, b in zip(ups, ups[1:]))
    return (48000 / gaps[len(gaps) // 2], len(ups)) if len(gaps) >= 20 else (0, len(ups))
PY
python3 - "$WORK/played.s16" <<'PY' || fail "accurate: played stream"
import sys
exec(open('swing.py').read())
loud = [i for i, v in enumerate(s) if abs(v) > 1000]
if not loud:
    sys.exit("silence")
f, n = pitch(s[loud[0]:loud[0] + 48000], 1000)
print(f"accurate: {f:.1f} Hz over {n} cycles")
sys.exit(0 if n >= 100 and abs(f - 440.4) < 6 else "wrong pitch")
PY

# -volume 50 halves the played level; M mutes the device until pressed
# again, and the note goes on meanwhile.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/half.s16"
open_window half.txt "accurate -volume 50: no window" "$CART" -accurate -sound -volume 50
unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE
sleep 1
xdotool windowfocus --sync "$wid" key m
sleep 0.8
xdotool windowfocus --sync "$wid" key m
sleep 0.8
kill -TERM "$pid"
wait_exit "$pid" 3 || fail "accurate -volume 50: SIGTERM"
python3 - "$WORK/played.s16" "$WORK/half.s16" <<'PY' || fail "accurate: volume and mute"
import sys
exec(open('swing.py').read())
# Over the first half second of the note in each.
def start(s):
    return next((i for i, v in enumerate(s) if v != 0), None)
a = start(s)
full = max(abs(v) for v in s[a:a + 24000])
sys.argv[1] = sys.argv[2]
exec(open('swing.py').read())
a = start(s)
if a is None:
    sys.exit("silence")
half = max(abs(v) for v in s[a:a + 24000])
print(f"accurate -volume 50: peak {half} against {full}")
if abs(half / full - 0.5) > 0.05:
    sys.exit("not half the level")
# The mute: a stretch of the rest level inside the note, sound on both sides.
run, longest, at = 0, 0, 0
for i in range(a, len(s)):
    run = run + 1 if s[i] == 0 else 0
    if run > longest:
        longest, at = run, i
after = [v for v in s[at + 1:at + 4800] if abs(v) > 500]
print(f"muted: {longest / 48000:.2f} s of rest level, then {'sound' if after else 'nothing'}")
if longest < 0.4 * 48000 or not after:
    sys.exit("no mute inside the note")
PY
# No device for the accurate machine either: the clock paces it at the
# console's rate (timed between two saves that a recording makes 300
# frames apart).
printf '# replay: korvane-run note.nes --input pace.txt -accurate\n60 save 1\n360 save 2\n' >pace.txt
SDL_AUDIODRIVER=bogus-driver "$KORVANE_BIN" "$CART" -accurate -sound -play pace.txt >accbogus.txt 2>&1 </dev/null &
pid=$!
PIDS+=("$pid")
fps=$(python3 - accbogus.txt <<'PY'
import sys, time
start, seen = time.monotonic(), []
while len(seen) < 2 and time.monotonic() - start < 15:
    time.sleep(0.002)
    n = open(sys.argv[1], 'rb').read().count(b'Save ok\n')
    if n > len(seen):
        seen.append(time.monotonic())
print(f"{300 / (seen[1] - seen[0]):.2f}" if len(seen) == 2 else 0)
PY
)
kill -TERM "$pid"
wait_exit "$pid" 3
status=$?
[ $status -eq 0 ] || { cat accbogus.txt; fail "accurate, bogus driver: SIGTERM gave status $status"; }
grep -q "^\.\.\.Opening sound device \.\.\.Couldn't open audio: .\+$" accbogus.txt ||
  { cat accbogus.txt; fail "accurate, bogus driver: no \"Couldn't open audio\" line"; }
echo "accurate machine, bogus driver: $fps frames per second"
near "$fps" 60.1 2 || fail "accurate, bogus driver: the clock paced the machine at $fps fps"
# A volume out of range is refused before anything starts, with an error
# line on standard error.
"$KORVANE_BIN" "$CART" -accurate -sound -volume 101 >bad.txt 2>bad_err.txt </dev/null
status=$?
[ $status -eq 1 ] && grep -q '^korvane: -volume takes a whole number from 0 to 100$' bad_err.txt ||
  { cat bad.txt bad_err.txt; fail "-volume 101 gave status $status"; }
echo "sound device tests passed"
