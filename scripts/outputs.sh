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
  while IFS= read -r f; do carts+=("$f"); done < <(find "$SHARED" -name '*.nes' | LC_ALL=C sort)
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
  local entry tag args f
  : >"$OUT/$name.txt"
  for entry in "${lines[@]}"; do
    tag=${entry%%|*}
    args=${entry#*|}
    rm -f p.png m.bin s.wav s.raw t.txt
    [ "$tag" = load ] || rm -f ./*.SAV
    # shellcheck disable=SC2086
    timeout 120 "$RUNNER" "$name.nes" $args >stdout.txt 2>stderr.txt </dev/null && rc=0 || rc=$?
    {
      echo "== $tag: $args"
      echo "status $rc"
      grep -a '^frame-hash=' stdout.txt || true
      for f in stdout.txt stderr.txt p.png m.bin s.wav s.raw t.txt "${name}1.SAV" "${name}2.SAV"; do
        [ -e "$f" ] && echo "$f $(sha256sum <"$f" | cut -c1-16)"
      done
    } >>"$OUT/$name.txt"
  done
  cd /
  rm -rf "$work"
}
export -f one_cart
export RUNNER OUT
printf '%s\n' "${carts[@]}" | xargs -P "$(nproc 2>/dev/null || echo 2)" -I{} bash -c 'one_cart "$@"' _ {}
echo "outputs: $(ls "$OUT" | wc -l) cartridges recorded in $OUT"
