#!/usr/bin/env bash
# make bench: a release build, then korvane-run --bench --frames 6000 on a
# fixed set of cartridges, one table row each:
#
#   cartridge  mapper  fps (median of 5 runs)  peak memory (largest of the 5)
#
# then the same for the accurate machine (korvane-run -accurate), with the
# ratio of its fps to the scanline machine's; a cartridge it refuses is
# listed as refused.
#
# The set: the bundled demo, the test cartridges of tests/asm, and the public
# cartridges under ../shared/roms when that folder is there. Keep the set and
# the output format as they are, so that tables can be compared over time.
#
#   scripts/bench.sh [--no-build | --build-only] [BUILD_DIR]   (default build-release)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
DO_BUILD=1
DO_RUN=1
BUILD_DIR=build-release
for a in "$@"; do
  case "$a" in
    --no-build) DO_BUILD=0 ;;
    --build-only) DO_RUN=0 ;;
    *) BUILD_DIR=$a ;;
  esac
done
[[ "$BUILD_DIR" = /* ]] || BUILD_DIR="$ROOT/$BUILD_DIR"
FRAMES=6000
RUNS=5
JOBS=$(nproc 2>/dev/null || echo 2)

if [ "$DO_BUILD" = 1 ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DKORVANE_LTO=ON \
    -DKORVANE_BENCH=ON >/dev/null
  cmake --build "$BUILD_DIR" -j"$JOBS" >/dev/null
fi
[ "$DO_RUN" = 1 ] || exit 0
RUNNER="$BUILD_DIR/korvane-run"
[ -x "$RUNNER" ] || { echo "bench: no $RUNNER" >&2; exit 1; }

carts=("$BUILD_DIR/demo/korvane-demo.nes")
for f in "$BUILD_DIR"/tests/carts/*.nes; do [ -e "$f" ] && carts+=("$f"); done
SHARED="${KORVANE_SHARED_ROMS:-$ROOT/../shared/roms}"
if [ -d "$SHARED" ]; then
  while IFS= read -r f; do carts+=("$f"); done < <(find "$SHARED" -name '*.nes' | LC_ALL=C sort)
fi

# One CPU for every run: a run that migrates between CPUs refills its caches
# and can lose a third of its speed.
PIN=()
if command -v taskset >/dev/null 2>&1; then
  # the last CPU this shell may run on ("0-3,8-11" -> 11)
  cpu=$(taskset -pc $$ 2>/dev/null | sed 's/.*: *//' | tr ',' '\n' | tail -n 1 | sed 's/.*-//')
  [[ "$cpu" =~ ^[0-9]+$ ]] && taskset -c "$cpu" true 2>/dev/null && PIN=(taskset -c "$cpu")
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Options of the machine under test: none (scanline) or -accurate.
MACHINE=()

# Peak resident set of one run in KB: GNU time when installed, else the
# children's rusage as Python reports it.
run_once() {  # cart out
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o "$tmp/mem" "${PIN[@]}" "$RUNNER" "$1" "${MACHINE[@]}" --bench --frames $FRAMES >"$2" </dev/null 2>/dev/null || true
  else
    "${PIN[@]}" python3 - "$RUNNER" "$1" "$FRAMES" "$2" "$tmp/mem" "${MACHINE[@]}" <<'EOF'
import resource, subprocess, sys
runner, cart, frames, out, mem = sys.argv[1:6]
with open(out, "w") as o:
    subprocess.run([runner, cart] + sys.argv[6:] + ["--bench", "--frames", frames], stdout=o,
                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
open(mem, "w").write("%d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
EOF
  fi
  tail -n 1 "$tmp/mem"
}

name_of() {
  case "$1" in
    "$BUILD_DIR"/*) echo "${1#"$BUILD_DIR"/}" ;;
    "$SHARED"/*) echo "roms/${1#"$SHARED"/}" ;;
    *) echo "$1" ;;
  esac
}

# One cartridge under the current MACHINE: sets mapper, median (fps, or
# "-" when no run finished) and peak.
measure() {  # cart
  local fps=() kb line m i
  peak=0
  mapper=-
  for ((i = 0; i < RUNS; ++i)); do
    kb=$(run_once "$1" "$tmp/out")
    line=$(grep -a '^frames=' "$tmp/out" | tail -n 1 || true)
    fps+=("$(sed -n 's/.* fps=\([0-9.]*\).*/\1/p' <<<"$line")")
    m=$(grep -a -m1 'Mapper used' "$tmp/out" | sed 's/.*: *//' || true)
    [ -n "$m" ] && mapper=$m
    [[ "$kb" =~ ^[0-9]+$ ]] && ((kb > peak)) && peak=$kb
  done
  median=$(printf '%s\n' "${fps[@]}" | grep . | sort -g | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : "-"}')
}

printf '# korvane-run --bench --frames %d, median of %d runs%s\n' $FRAMES $RUNS "${PIN:+, on CPU ${PIN[2]}}"
printf '%-56s %6s %10s %9s\n' cartridge mapper fps peak-KB
declare -A scanline_fps
for cart in "${carts[@]}"; do
  measure "$cart"
  scanline_fps[$cart]=$median
  printf '%-56s %6s %10s %9s\n' "$(name_of "$cart")" "$mapper" "$median" "$peak"
done

MACHINE=(-accurate)
printf '\n# korvane-run -accurate --bench --frames %d, median of %d runs%s\n' $FRAMES $RUNS "${PIN:+, on CPU ${PIN[2]}}"
printf '%-56s %6s %10s %9s %9s\n' cartridge mapper fps peak-KB scanline
for cart in "${carts[@]}"; do
  measure "$cart"
  if [ "$median" = - ]; then
    printf '%-56s %6s %10s\n' "$(name_of "$cart")" "$mapper" refused
    continue
  fi
  ratio=$(awk -v a="$median" -v b="${scanline_fps[$cart]}" 'BEGIN { if (b + 0 > 0) printf "%.3fx", a / b; else print "-" }')
  printf '%-56s %6s %10s %9s %9s\n' "$(name_of "$cart")" "$mapper" "$median" "$peak" "$ratio"
done
