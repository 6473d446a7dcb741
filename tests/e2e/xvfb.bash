# Sourced by the window tests: starts a private Xvfb, exports DISPLAY, and
# provides helpers. Exits 77 (skip) when the tools are missing.
for tool in Xvfb xdotool xwininfo import compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skip: $tool missing"; exit 77; }
done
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
