#!/usr/bin/env bash
# The Debian package as a user meets it: built by CPack from this build
# tree (what make package does, without its build step), checked by
# lintian, installed with apt-get, its programs, manual pages, desktop
# entry and libretro core used where the package put them, then removed,
# leaving nothing of it on the disk.
#
# It installs into /usr, so it runs as root only, one at a time on the
# machine (a lock beside ctest's RUN_SERIAL), and never over a korvane
# package that was installed before it.
set -u
fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "skip: $*"; exit 77; }
: "${BUILD_DIR:?}" "${KORVANE_RUN:?}" "${DEMO_NES:?}"
[ "$(id -u)" -eq 0 ] || skip "not root: the package test installs into /usr (run the suite as root)"
for tool in cpack dpkg-deb dpkg-query apt-get lintian desktop-file-validate man flock; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool missing (scripts/deps.sh installs it)"
done
[ -f "$BUILD_DIR/CPackConfig.cmake" ] || fail "no $BUILD_DIR/CPackConfig.cmake"

exec 9>"${TMPDIR:-/tmp}/korvane-package-test.lock"
flock -w 900 9 || fail "another package test held the lock for 15 minutes"
installed() { dpkg-query -W -f='${Status}' korvane 2>/dev/null | grep -q "install ok installed"; }
installed && skip "a korvane package is installed already: not replacing it (apt-get remove korvane, then run the test again)"

WORK=$(mktemp -d)
chmod 755 "$WORK"  # apt's download user reads the package from here
WE_INSTALLED=0
XVFB_PID=
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  if [ "$WE_INSTALLED" = 1 ] && installed; then
    apt-get remove --purge -y -qq korvane >/dev/null 2>&1 </dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
APT=(env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300)

# --- The package --------------------------------------------------------------
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK/pkg" >cpack.log 2>&1 ||
  { cat cpack.log; fail "cpack"; }
debs=("$WORK"/pkg/korvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single korvane_*.deb: ${debs[*]}"
DEB=${debs[0]}
VERSION=$("$KORVANE_RUN" --version | awk '{print $NF}')
[ "$(basename "$DEB")" = "korvane_${VERSION}_$(dpkg --print-architecture).deb" ] ||
  fail "$(basename "$DEB") is not the Debian name of version $VERSION"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "the package's version is not the project's $VERSION"
[ "$(dpkg-deb -f "$DEB" Section)" = games ] || fail "section $(dpkg-deb -f "$DEB" Section), not games"
for lib in libsdl2 libpng16 zlib1g libc6; do
  dpkg-deb -f "$DEB" Depends | grep -q "$lib" || fail "Depends lacks $lib: $(dpkg-deb -f "$DEB" Depends)"
done
lintian --fail-on error,warning "$DEB" >lintian.log 2>&1 || { cat lintian.log; fail "lintian"; }

# --- Installed ----------------------------------------------------------------
# The pages and documents even where dpkg is told to leave such files out
# (slim container images): the test reads them.
"${APT[@]}" -o DPkg::Options::=--path-include=/usr/share/man/man*/korvane* \
  -o DPkg::Options::=--path-include=/usr/share/doc/korvane/* install "$DEB" >apt.log 2>&1 </dev/null ||
  { cat apt.log; fail "apt-get install"; }
WE_INSTALLED=1
installed || fail "dpkg does not list korvane as installed"
dpkg -L korvane | sort >files.txt

GAME=/usr/games/korvane RUN=/usr/bin/korvane-run SHARE=/usr/share/korvane
DEMO=$SHARE/korvane-demo.nes
for f in "$GAME" "$RUN"; do [ -x "$f" ] || fail "$f is not installed"; done
[ -f "$DEMO" ] || fail "no $DEMO"
cmp -s "$DEMO" "$DEMO_NES" || fail "$DEMO is not the build's demo"

# The installed runner plays the installed demo as the build tree's does.
for machine in "" -accurate; do
  want=$("$KORVANE_RUN" "$DEMO_NES" $machine --frames 60 --hash -q) || fail "the build's korvane-run $machine"
  got=$("$RUN" "$DEMO" $machine --frames 60 --hash -q) || fail "the installed korvane-run $machine"
  [ "$got" = "$want" ] || fail "installed korvane-run $machine: $got, the build's: $want"
done

# Both manual pages are found and render without a warning.
[ "$(man -w korvane)" = /usr/share/man/man6/korvane.6.gz ] || fail "man -w korvane: $(man -w korvane 2>&1)"
[ "$(man -w korvane-run)" = /usr/share/man/man1/korvane-run.1.gz ] || fail "man -w korvane-run: $(man -w korvane-run 2>&1)"
# Rendered from the file man -w found: man NAME would also keep a formatted
# copy in /var/cache/man, which outlives the package.
for page in korvane korvane-run; do
  MANWIDTH=80 man --warnings -l "$(man -w "$page")" >"$page.txt" 2>"$page.err" || fail "man $page"
  [ -s "$page.err" ] && { cat "$page.err"; fail "man $page warns"; }
  grep -q "EXIT STATUS" "$page.txt" || fail "man $page has no EXIT STATUS"
done

# The desktop entry, its icon at every size, and its command line.
ENTRY=/usr/share/applications/korvane.desktop
desktop-file-validate "$ENTRY" || fail "desktop-file-validate $ENTRY"
grep -qx "MimeType=application/x-nes-rom;" "$ENTRY" || fail "$ENTRY opens no .nes file"
for size in 16 32 48 64 128 256; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/korvane.png
  [ "$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
    fail "$icon is not ${size}x${size}"
done
EXEC=$(sed -n 's/^Exec=//p' "$ENTRY")
[ "$EXEC" = "korvane %f" ] || fail "Exec=$EXEC"

# --- In a window, and in RetroArch ----------------------------------------------
if command -v Xvfb >/dev/null 2>&1; then
  exec 5>"$WORK/display"
  Xvfb -displayfd 5 -noreset -screen 0 1024x768x24 -nolisten tcp >xvfb.log 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
  [ -s "$WORK/display" ] || { cat xvfb.log; fail "Xvfb did not start"; }
  export DISPLAY=":$(head -n1 "$WORK/display")"
  # The menu entry's command line on the demo, with a user's PATH: the game
  # starts, plays, and ends with status 0 on SIGTERM.
  PATH=/usr/local/bin:/usr/bin:/bin:/usr/games SDL_AUDIODRIVER=dummy ${EXEC/\%f/$DEMO} >game.log 2>&1 </dev/null &
  game=$!
  sleep 2
  kill -TERM "$game" 2>/dev/null
  wait "$game"
  status=$?
  [ "$status" -eq 0 ] || { cat game.log; fail "$EXEC on the demo ended with status $status"; }
  grep -q "Rom name : $DEMO" game.log || { cat game.log; fail "the game did not load the demo"; }
  grep -q "Trying to emulate" game.log || { cat game.log; fail "the game did not run the demo"; }

  if command -v retroarch >/dev/null 2>&1 && command -v dbus-run-session >/dev/null 2>&1 &&
     command -v compare >/dev/null 2>&1; then
    # The distribution's RetroArch with its own folders, a home of its own:
    # -L by name finds the core in its core folder; with no options set the
    # core runs the accurate machine. The cache RetroArch would write into
    # the system's information folder stays off.
    mkdir home
    ra_frames() {  # NAME FRAMES EXTRA-SETTINGS
      printf 'video_driver = "gl"\naudio_driver = "null"\nmenu_driver = "null"\nvideo_gpu_screenshot = "false"\nconfig_save_on_exit = "false"\ncore_info_cache_enable = "false"\n%s\n' "$3" >"$1.cfg"
      HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config timeout 120 dbus-run-session -- \
        retroarch -v -L korvane "$DEMO" --max-frames="$2" --max-frames-ss --max-frames-ss-path="$WORK/$1.png" \
        --appendconfig="$WORK/$1.cfg" >"$1.log" 2>&1 </dev/null || { tail -n 30 "$1.log"; fail "$1: retroarch"; }
      [ -f "$1.png" ] || { tail -n 30 "$1.log"; fail "$1: no screenshot"; }
    }
    same_frame() {  # NAME FRAME
      "$RUN" "$DEMO" -accurate --frames "$2" --png "ref-$1.png" -q || fail "korvane-run -accurate --frames $2"
      [ "$(compare -metric AE "$1.png" "ref-$1.png" null: 2>&1 >/dev/null)" = 0 ] ||
        fail "$1: RetroArch's frame is not the accurate machine's frame $2"
    }
    LIBRETRO_DIR=$(dirname "$(grep /libretro/korvane_libretro.so files.txt)")
    ra_frames plain 120 ""
    grep -q "Loading dynamic libretro core from: \"$LIBRETRO_DIR/korvane_libretro.so\"" plain.log ||
      { grep -i "core" plain.log | head; fail "RetroArch did not load the core from $LIBRETRO_DIR"; }
    grep -q "Korvane: the accurate machine, sound on" plain.log || fail "the core did not start on the accurate machine"
    grep -q 'korvane_machine = "accurate"' home/.config/retroarch/config/Korvane/Korvane.opt ||
      fail "RetroArch did not take accurate as the machine option's default"
    same_frame plain 120
    # Run-ahead needs the information file's deterministic states: one
    # frame ahead shows that RetroArch read it from its information folder.
    ra_frames ahead 120 'run_ahead_enabled = "true"
run_ahead_frames = "1"
run_ahead_secondary_instance = "false"'
    same_frame ahead 121
  else
    echo "RetroArch part skipped: retroarch, dbus-run-session or compare missing"
  fi
else
  echo "window and RetroArch parts skipped: Xvfb missing"
fi

# --- Removed --------------------------------------------------------------------
"${APT[@]}" remove --purge korvane >remove.log 2>&1 </dev/null || { cat remove.log; fail "apt-get remove"; }
installed && fail "korvane is still installed"
WE_INSTALLED=0
# Every file is gone; a folder that stays belongs to another package.
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    dpkg-query -S "$path" >/dev/null 2>&1 || fail "$path/ left behind, no package owns it"
  else
    fail "$path left behind"
  fi
done <files.txt
left=$(find /usr/bin /usr/games /usr/share/applications /usr/share/doc /usr/share/man /usr/share/icons \
  /usr/share/libretro /usr/share/lintian /usr/lib/*/libretro /var/cache/man -name '*korvane*' 2>/dev/null)
[ -z "$left" ] || fail "left behind: $left"
echo "package tests passed"
