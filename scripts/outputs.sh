#!/usr/bin/env bash
# Records what the machine computes, as checksums, so that a change meant to
# keep behaviour can be checked byte for byte:
#
#   scripts/outputs.sh BUILD_DIR OUT_DIR     (then: diff -r OLD_OUT NEW_OUT)
#
# For every cartridge that the tests and benchmarks use (the demo, the test
# cartridges, the public ones under ../shared/roms when present) and a set of
# option lines (plain, -dres, -fskip, -sound with a WAV capture, scripted
# joypads, a trace, save and load round trips) it keeps the SHA-256 of
# standard output, the frame hash, the PNG, the memory dump, the sound
# capture, the trace and the save files, one file per cartridge and line.
# The accurate machine (-accurate) gets lines of the same kinds, then, when
# the runner has --plain, each of them again with every speed shortcut off:
# such a line is recorded as "the same outputs" when every hash agrees with
# the default run's, else in full as DIFFERENT, and the script then fails.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:?usage: outputs.sh BUILD_DIR OUT_DIR}
OUT=${2:?usage: outputs.sh BUILD_DIR OUT_DIR}
[[ "$BUILD" = /* ]] || BUILD="$PWD/$BUILD"
[[ "$OUT" = /* ]] || OUT="$PWD/$OUT"
RUNNER="$BUILD/korvane-run"
[ -x "$RUNNER" ] || { echo "outputs: no $RUNNER" >&2; exit 1; }
mkdir -p "$OUT"

carts=("$BUILD/demo/korvane-demo.nes")
for f in "$BUILD"/tests/carts/*.nes; do [ -e "$f" ] && carts+=("$f"); done
SHARED="${KORVANE_SHARED_ROMS:-$ROOT/../shared/roms}"
if [ -d "$SHARED" ]; then
  # One record per name: a cartridge kept in two folders is run once (two
  # runs would write one record file at the same time).
  declare -A seen=()
  while IFS= read -r f; do
    [ -n "${seen[$(basename "$f")]:-}" ] && continue
    seen[$(basename "$f")]=1
    carts+=("$f")
  done < <(find "$SHARED" -name '*.nes' | LC_ALL=C sort)
fi

one_cart() {  # cart
  local cart=$1 name work
  name=$(basename "$cart" .nes)
  work=$(mktemp -d)
  cp "$cart" "$work/$name.nes"
  cd "$work"
  # Joypads: a fixed pseudo-random walk of both pads, a change every 23 frames.
  awk 'BEGIN { s = 7; for (f = 0; f < 900; f += 23) { s = (s * 1103515245 + 12345) % 2147483648;
       printf "%d %02X %02X\n", f, int(s / 65536) % 256, int(s / 256) % 256 } }' >input.txt
  local -a lines=(
    "plain|--frames 600 --hash --png p.png --dump-mem m.bin"
    "dres|-dres --frames 120 --hash --png p.png"
    "fskip|-fskip 3 --frames 300 --hash --dump-mem m.bin"
    "sound|-sound --frames 600 --hash --wav s.wav --sound-out s.raw"
    "input|--input input.txt --frames 900 --hash --png p.png --dump-mem m.bin"
    "trace|--frames 4 --trace t.txt --hash"
    "save|--input input.txt --save 1@300 --frames 600 --hash --dump-mem m.bin"
    "load|--input input.txt --load 1@10 --save 2@400 --frames 600 --hash --dump-mem m.bin"
    "sounddres|-sound -dres -fskip 2 --input input.txt --frames 300 --hash --wav s.wav"
  )
  # The accurate machine's lines; save and load last, so that the --plain
  # pass loads the slot file its own save wrote. input.txt names no machine
  # (a recording made with -accurate says so in its replay line).
  local -a acc_lines=(
    "accurate|-accurate --frames 600 --hash --png p.png --dump-mem m.bin"
    "accurate-dres|-accurate -dres --frames 120 --hash --png p.png"
    "accurate-fskip|-accurate -fskip 3 --frames 300 --hash --dump-mem m.bin"
    "accurate-sound|-accurate -sound --frames 600 --hash --wav s.wav --sound-out s.raw"
    "accurate-input|-accurate --input input.txt --machine-mismatch ok --frames 900 --hash --png p.png --dump-mem m.bin"
    "accurate-trace|-accurate --frames 4 --trace t.txt --hash"
    "accurate-save|-accurate --input input.txt --machine-mismatch ok --save 1@300 --frames 600 --hash --dump-mem m.bin"
    "accurate-load|-accurate --input input.txt --machine-mismatch ok --load 1@10 --save 2@400 --frames 600 --hash --dump-mem m.bin"
  )
  # One run, its record on standard output (after the "== tag: args" line).
  run_line() {  # tag args
    local tag=$1 args=$2 f rc
    rm -f p.png m.bin s.wav s.raw t.txt
    case $tag in load | accurate-load) ;; *) rm -f ./*.SAV ./*.accurate.sav ;; esac
    # shellcheck disable=SC2086
    timeout 120 "$RUNNER" "$name.nes" $args >stdout.txt 2>stderr.txt </dev/null && rc=0 || rc=$?
    echo "status $rc"
    grep -a '^frame-hash=' stdout.txt || true
    for f in stdout.txt stderr.txt p.png m.bin s.wav s.raw t.txt "${name}1.SAV" "${name}2.SAV" \
      "${name}1.accurate.sav" "${name}2.accurate.sav"; do
      [ -e "$f" ] && echo "$f $(sha256sum <"$f" | cut -c1-16)"
    done
  }
  local entry tag args
  : >"$OUT/$name.txt"
  local -A acc_record=()
  for entry in "${lines[@]}" "${acc_lines[@]}"; do
    tag=${entry%%|*}
    args=${entry#*|}
    echo "== $tag: $args" >>"$OUT/$name.txt"
    run_line "$tag" "$args" >record.txt
    cat record.txt >>"$OUT/$name.txt"
    case $tag in accurate*) acc_record[$tag]=$(cat record.txt) ;; esac
  done
  if [ "$PLAIN_OK" = 1 ]; then
    local plain
    for entry in "${acc_lines[@]}"; do
      tag=${entry%%|*}
      args=${entry#*|}
      plain=$(run_line "$tag" "$args --plain")
      if [ "$plain" = "${acc_record[$tag]}" ]; then
        echo "== $tag --plain: the same outputs" >>"$OUT/$name.txt"
      else
        printf '== %s --plain: DIFFERENT: %s --plain\n%s\n' "$tag" "$args" "$plain" >>"$OUT/$name.txt"
      fi
    done
  fi
  cd /
  rm -rf "$work"
}
# --plain: every speed shortcut of the accurate machine off (a runner
# without it records the default lines only).
PLAIN_OK=0
case "$("$RUNNER" --help 2>/dev/null || true)" in *--plain*) PLAIN_OK=1 ;; esac
export -f one_cart
export RUNNER OUT PLAIN_OK
printf '%s\n' "${carts[@]}" | xargs -P "$(nproc 2>/dev/null || echo 2)" -I{} bash -c 'one_cart "$@"' _ {}
echo "outputs: $(ls "$OUT" | wc -l) cartridges recorded in $OUT"
if [ "$PLAIN_OK" = 1 ]; then
  differ=$(grep -l -- '--plain: DIFFERENT' "$OUT"/*.txt || true)
  if [ -n "$differ" ]; then
    echo "outputs: --plain differs from the default on:" >&2
    printf '  %s\n' $differ >&2
    exit 1
  fi
  echo "outputs: --plain agrees with the default on every accurate line"
else
  echo "outputs: $RUNNER has no --plain: the accurate lines recorded without it"
fi
