#!/usr/bin/env bash
# The direction of includes, which the tree's layers keep:
#   - neither machine (src/scanline, src/accurate) includes the program layer
#     (src/program) above it;
#   - the accurate machine includes only itself and the machine interface
#     (interface/machine.h);
#   - the scanline machine reaches the host only through host/host.h;
#   - nothing in src/ includes tools/ (the programs' own files).
#
#   scripts/check_includes.sh [ROOT]     (ctest: layout.includes)
#
# Prints each include that breaks a rule, file:line, and fails; else silent.
set -euo pipefail
ROOT=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$ROOT"
[ -d src/scanline ] && [ -d src/accurate ] && [ -d src/program ] || { echo "check_includes: no src/scanline, src/accurate or src/program in $ROOT" >&2; exit 1; }
bad=0
say() { echo "$1: $2"; bad=1; }

# Each quoted include as "file:line:path".
includes() {
  grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$@" |
    sed -E 's/^([^:]+:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1:\2/'
}

while IFS=: read -r file line path; do
  case "$path" in
    program/*) say "$file:$line" "the scanline machine includes the program layer ($path)" ;;
    host/*) [ "$path" = host/host.h ] || say "$file:$line" "the scanline machine reaches the host only through host/host.h ($path)" ;;
  esac
done < <(includes src/scanline)

while IFS=: read -r file line path; do
  case "$path" in
    accurate/*|interface/machine.h) ;;
    *) [ -e "$(dirname "$file")/$path" ] || say "$file:$line" "the accurate machine includes only itself and interface/machine.h ($path)" ;;
  esac
done < <(includes src/accurate)

while IFS=: read -r file line path; do
  # The include as the compiler finds it: beside the file, then under src/.
  [ -e "$(dirname "$file")/$path" ] || [ -e "src/$path" ] && continue
  case "$path" in
    tools/*) say "$file:$line" "src/ includes tools/ ($path)" ;;
    *) [ -e "tools/$path" ] && say "$file:$line" "src/ includes tools/ ($path)" ;;
  esac
done < <(includes src)
exit $bad
