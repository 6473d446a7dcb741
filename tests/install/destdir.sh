#!/usr/bin/env bash
# make install DESTDIR=... and make uninstall: the files land where the
# README says, the installed runner plays the installed demo, and the
# uninstall removes every file and every folder the installs made (twice
# over, as a reinstall does), but no folder or file that was there before.
set -u
fail() { echo "FAIL: $*"; exit 1; }
: "${BUILD_DIR:?}" "${SOURCE_DIR:?}" "${KORVANE_RUN:?}" "${DEMO_NES:?}"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ROOT=$WORK/root
P=$ROOT/usr/local
# Its own record of what was installed: the build's (make uninstall's)
# stays as the user left it.
export KORVANE_INSTALL_RECORD=$WORK/record.txt

# What was there before: an empty bin/ and another program's desktop entry.
mkdir -p "$P/bin" "$P/share/applications"
echo "[Desktop Entry]" >"$P/share/applications/other.desktop"
(cd "$ROOT" && find . | sort) >"$WORK/before.txt"

install_once() {
  DESTDIR=$ROOT cmake --install "$BUILD_DIR" --prefix /usr/local >"$WORK/install.log" 2>&1 ||
    { cat "$WORK/install.log"; fail "cmake --install"; }
}
install_once
expected=(bin/korvane bin/korvane-run share/man/man6/korvane.6.gz share/man/man1/korvane-run.1.gz
  share/applications/korvane.desktop share/korvane/korvane-demo.nes
  share/doc/korvane/copyright share/doc/korvane/changelog.gz share/doc/korvane/README.md.gz)
for size in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/korvane.png"); done
if [ -f "$(dirname "$KORVANE_RUN")/korvane_libretro.so" ]; then
  expected+=("lib/${MULTIARCH:?}/libretro/korvane_libretro.so" share/libretro/info/korvane_libretro.info)
fi
for f in "${expected[@]}"; do [ -f "$P/$f" ] || fail "make install put no $f under the prefix"; done
want=$("$KORVANE_RUN" "$DEMO_NES" --frames 60 --hash -q)
got=$("$P/bin/korvane-run" "$P/share/korvane/korvane-demo.nes" --frames 60 --hash -q) || fail "the installed korvane-run"
[ "$got" = "$want" ] || fail "the installed korvane-run: $got, the build's: $want"
zcat "$P/share/man/man6/korvane.6.gz" | grep -q "^\.TH KORVANE 6 .*\"Korvane $("$KORVANE_RUN" --version | awk '{print $NF}')\"" ||
  fail "korvane.6 does not carry the project's version"

# The pages are clean roff, the desktop entry a valid one.
for page in share/man/man6/korvane.6.gz share/man/man1/korvane-run.1.gz; do
  if command -v groff >/dev/null 2>&1; then
    err=$(zcat "$P/$page" | groff -man -ww -z 2>&1)
    [ -z "$err" ] || fail "groff -ww -z $page: $err"
  fi
  if command -v man >/dev/null 2>&1; then
    err=$(MANWIDTH=80 man --warnings -l "$P/$page" 2>&1 >/dev/null)
    [ -z "$err" ] || fail "man --warnings $page: $err"
  fi
done
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$P/share/applications/korvane.desktop" || fail "desktop-file-validate"
fi

install_once  # a reinstall over the first
cmake -DRECORD="$KORVANE_INSTALL_RECORD" -P "$SOURCE_DIR/dist/uninstall.cmake" >"$WORK/uninstall.log" 2>&1 ||
  { cat "$WORK/uninstall.log"; fail "uninstall"; }
(cd "$ROOT" && find . | sort) >"$WORK/after.txt"
diff "$WORK/before.txt" "$WORK/after.txt" || fail "the uninstall did not leave the tree as it was before the install"
[ -e "$KORVANE_INSTALL_RECORD" ] && fail "the record outlived the uninstall"
# Nothing installed: nothing to do, and no error.
cmake -DRECORD="$KORVANE_INSTALL_RECORD" -P "$SOURCE_DIR/dist/uninstall.cmake" >"$WORK/again.log" 2>&1 ||
  { cat "$WORK/again.log"; fail "an uninstall with nothing installed failed"; }
echo "install tests passed"
