# Sourced by the window tests: starts a private Xvfb, exports DISPLAY, and
# provides helpers. Exits 77 (skip) when the tools are missing.
# need TOOL...: skips the test (exit 77) unless every tool is there.
need() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skip: $tool missing"; exit 77; }
  done
}
need Xvfb xdotool xwininfo import compare
WORK=$(mktemp -d)
exec 5>"$WORK/display"
# -noreset: without it the server resets whenever its last client leaves,
# and a program started at that moment cannot connect.
Xvfb -displayfd 5 -noreset -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
  kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
[ -n "${KEEP_WORK:-}" ] && trap "cp -r $WORK /tmp/e2e_keep; cleanup" EXIT
for _ in $(seq 100); do
  [ -s "$WORK/display" ] && break
  sleep 0.05
done
[ -s "$WORK/display" ] || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$WORK/display")"
export SDL_VIDEODRIVER=x11
unset SDL_AUDIODRIVER
# SDL's system libraries (D-Bus) leak at exit; that is not ours to mend.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

fail() { echo "FAIL: $*"; exit 1; }

# use_cart NAME: CART is the test cartridge NAME.nes, which must be there.
use_cart() {
  CART="$TEST_CARTS_DIR/$1.nes"
  [ -f "$CART" ] || fail "missing $CART"
}

# wait_window PID: prints the id of the emulator's window once it is mapped.
wait_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$1" --name "Korvane, the nes emulator" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Pictures are compared without the on-screen messages drawn over them;
# a test of the messages sets WINDOW_OSD empty.
WINDOW_OSD=-no-osd
# open_window OUT LABEL ARGS...: starts the window program with ARGS, its
# output in OUT (standard error too, unless WINDOW_ERR names a file for it),
# and waits for its window; sets pid and wid. Without a window it shows OUT
# and fails with LABEL.
open_window() {
  local out=$1 label=$2
  shift 2
  if [ -n "${WINDOW_ERR:-}" ]; then
    "$KORVANE_BIN" "$@" $WINDOW_OSD >"$out" 2>"$WINDOW_ERR" </dev/null &
  else
    "$KORVANE_BIN" "$@" $WINDOW_OSD >"$out" 2>&1 </dev/null &
  fi
  pid=$!
  PIDS+=("$pid")
  wid=$(wait_window "$pid") || { cat "$out" ${WINDOW_ERR:+"$WINDOW_ERR"}; fail "$label"; }
}

# window_size ID: "WxH"
window_size() {
  xwininfo -id "$1" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'
}

# same_image A B: true when the two images have no differing pixel.
same_image() {
  local n
  n=$(compare -metric AE "$1" "$2" null: 2>&1 >/dev/null)
  [ "$n" = "0" ]
}

# frame_rate FILE FROM TO: frames per second over the span FROM..TO seconds
# from now, counted by the "Color for background" line that a cartridge
# with $2001 bits 5-7 set makes every frame start print (python3).
frame_rate() {
  python3 - "$@" <<'PY'
import sys, time
path, t0, t1 = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
def frames():
    with open(path, 'rb') as f:
        return f.read().count(b'Color for background')
start = time.monotonic()
time.sleep(t0)
a, ta = frames(), time.monotonic()
time.sleep(max(0.0, start + t1 - ta))
b, tb = frames(), time.monotonic()
print(f"{(b - a) / (tb - ta):.1f}")
PY
}

# near VALUE WANT TOLERANCE: true when |VALUE - WANT| <= TOLERANCE.
near() { python3 -c "import sys; sys.exit(0 if abs($1 - $2) <= $3 else 1)"; }
# above VALUE LIMIT: true when VALUE > LIMIT.
above() { python3 -c "import sys; sys.exit(0 if $1 > $2 else 1)"; }

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds, false when
# it still fails after the time (a loaded machine answers late, not never).
wait_for() {
  local limit=$1 t=0
  shift
  until "$@"; do
    sleep 0.05
    t=$((t + 1))
    [ $t -ge $((limit * 20)) ] && return 1
  done
  # The loop's status is its body's last test, false after any wait.
  return 0
}

# paused PID: the window of PID shows "(paused)" in its title.
paused() { xdotool search --pid "$1" --name 'paused' >/dev/null 2>&1; }

# wait_exit PID SECONDS: the exit status, or fails after the time.
wait_exit() {
  local pid=$1 limit=$2 t=0
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.05
    t=$((t + 1))
    [ $t -ge $((limit * 20)) ] && return 124
  done
  wait "$pid"
}
