#!/usr/bin/env bash
# The window's pace follows the accurate machine's region: without sound,
# 240 frames of a replay take 4.8 s on PAL and the Dendy (50.007 frames a
# second), 4.0 s on NTSC (60.099), timed from the window's first frames to
# the replay's end line.
set -u
. "$(dirname "$0")/xvfb.bash"
need python3
use_cart frames
cd "$WORK"
printf '240 end\n' >end.txt

# seconds REGION: how long the window takes from frame 1 to the end line.
seconds() {
  open_window "$1.txt" "no window" "$CART" -accurate -region "$1" -play end.txt
  python3 - "$1.txt" <<'PY'
import sys, time
path = sys.argv[1]
def ended():
    with open(path, 'rb') as f:
        return b'Replay ended at frame' in f.read()
start = time.monotonic()
while not ended() and time.monotonic() - start < 20:
    time.sleep(0.01)
print(f"{time.monotonic() - start:.2f}")
PY
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

for region in ntsc pal dendy; do
  t=$(seconds $region)
  want=4.8
  [ $region = ntsc ] && want=4.0
  echo "$region: 240 frames in $t s"
  near "$t" "$want" 0.35 || fail "$region: 240 frames in $t s, expected $want"
done
echo "region pacing tests passed"
