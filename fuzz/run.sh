#!/usr/bin/env bash
# A bounded fuzz pass: writes the seed corpora, then runs the targets
# side by side for SECONDS each. The corpora grow in BUILD/fuzz/work between
# passes (or in WORK); a finding is left in WORK/artifacts/TARGET/ and fails
# the pass.
#   usage: fuzz/run.sh BUILD SECONDS [WORK]
set -uo pipefail
build=${1:?usage: fuzz/run.sh BUILD SECONDS}
secs=${2:?usage: fuzz/run.sh BUILD SECONDS}
bin="$build/fuzz"
work=${3:-$bin/work}
targets=(cart state cpu script acc_cart acc_state)

mkdir -p "$work"
work=$(cd "$work" && pwd)
"$bin/fuzz_seeds" "$work/seeds" >/dev/null </dev/null || { echo "fuzz: cannot write the seeds"; exit 1; }

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t" "$work/artifacts/$t"
  # -timeout: no input may run 10 s (a hang); -malloc_limit_mb: no single
  # allocation of 64 MB (a size taken from a file); -rss_limit_mb leaves
  # room for the corpus the fuzzer keeps in memory. -max_total_time bounds
  # the pass, and timeout(1) bounds it again should the fuzzer not stop.
  timeout -k 10 $((secs + 120)) "$bin/fuzz_$t" \
    -max_total_time="$secs" -timeout=10 -malloc_limit_mb=64 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$t/" "$work/corpus/$t" "$work/seeds/$t" \
    >"$work/$t.log" 2>&1 </dev/null &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    line=$(grep -E '^#[0-9]+.*(DONE|pulse)' "$work/$t.log" | tail -1)
    echo "fuzz_$t: ok  ${line}"
  else
    rc=$?
    status=1
    echo "fuzz_$t: FAILED (status $rc), log $work/$t.log"
    tail -40 "$work/$t.log"
    ls -l "$work/artifacts/$t/"
  fi
done
exit $status
