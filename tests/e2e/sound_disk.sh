#!/usr/bin/env bash
# The real audio device: SDL's disk driver records what the device plays.
# The note cartridge's two notes must come out whole and in order, the
# device must pace the machine at 60 frames per second, and a driver that
# cannot open must leave the run going on silently.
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
# queue, the clock pacing it at the console's 60.0988 frames a second (timed
# between two saves the played file makes 300 frames apart).
printf '# replay: korvane-run note.nes --input pace.txt -accurate\n60 save 1\n360 save 2\n' >pace.txt
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/played.s16" \
  "$KORVANE_BIN" "$CART" -accurate -sound -play pace.txt >acc.txt 2>&1 </dev/null &
pid=$!
PIDS+=("$pid")
fps=$(python3 - acc.txt <<'PY'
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
sleep 0.5
kill -TERM "$pid"
wait_exit "$pid" 3
status=$?
[ $status -eq 0 ] || { cat acc.txt; fail "accurate: SIGTERM gave status $status"; }
grep -q '^\.\.\.Opening sound device \.\.\.ok$' acc.txt || { cat acc.txt; fail "accurate: device not opened"; }
echo "accurate machine: $fps frames per second"
near "$fps" 60.1 2 || fail "accurate: the clock paced the machine at $fps fps"
# Pulse 1 at period 253: 1789773 / 16 / 254 = 440.4 Hz, from the median
# time between upward swings through a band round zero (gaps in the queue
# play zeros, which neither swing nor count).
python3 - "$WORK/played.s16" <<'PY' || fail "accurate: played stream"
import struct, sys
d = open(sys.argv[1], 'rb').read()
s = struct.unpack('<%dh' % (len(d) // 2), d[:len(d) // 2 * 2])
loud = [i for i, v in enumerate(s) if abs(v) > 1000]
if not loud:
    sys.exit("silence")
a = loud[0]
window = s[a:a + 48000]
ups, state = [], 0
for i, v in enumerate(window):
    if state <= 0 and v > 1000:
        ups.append(i)
        state = 1
    elif state >= 0 and v < -1000:
        state = -1
gaps = sorted(b - a for a, b in zip(ups, ups[1:]))
if len(gaps) < 100:
    sys.exit(f"only {len(ups)} cycles")
f = 48000 / gaps[len(gaps) // 2]
print(f"accurate: {f:.1f} Hz over {len(ups)} cycles")
sys.exit(0 if abs(f - 440.4) < 6 else "wrong pitch")
PY
echo "sound device tests passed"
