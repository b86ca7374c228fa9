#!/usr/bin/env bash
# Screenshots of setup.exe's wizard pages (install and removal) under Wine and Xvfb, for people
# to look at. Usage: tools/screenshot-setup.sh [LANG ...] (three-letter names; default eng ger).
# BUILD_DIR chooses the build (default build/), OUT_DIR the folder of the .png files (default
# <build>/screenshots). Runs in a prefix of its own; on an Xvfb of its own without DISPLAY.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
exe=$build/x64/bin/setup.exe
shots=$build/x64/tests/setup_wizshots.exe
out=${OUT_DIR:-$build/screenshots}
[ -f "$exe" ] && [ -f "$shots" ] || { echo "build setup.exe and the tests first (tools/test.sh)" >&2; exit 1; }
langs=("$@")
[ ${#langs[@]} -gt 0 ] || langs=(eng ger)
mkdir -p "$out"

xvfb_pid=""
work=$(mktemp -d)
export WINEPREFIX=$work/prefix
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$root/tools/display.sh"
[ -n "${DISPLAY:-}" ] || olvarn_start_xvfb

"$build/x64/wine-run" wineboot -i </dev/null >/dev/null 2>&1
"$build/x64/wine-run" reg add 'HKCU\Software\Wine\AppDefaults\setup.exe\X11 Driver' \
  /v Managed /d N /f </dev/null >/dev/null 2>&1
# The tests' installer: setup.inf with three products and the payload beside setup.exe.
inst=$WINEPREFIX/drive_c/olvsetup
mkdir -p "$inst"
cp "$exe" "$root"/tests/setup/data/payload/*.txt "$inst/"
cp "$root/tests/setup/data/wizard.inf" "$inst/setup.inf"
for lang in "${langs[@]}"; do
  "$build/x64/wine-run" "$shots" 'C:\olvsetup' "$lang" 'Z:'"${work//\//\\}" </dev/null >/dev/null 2>&1 || echo "$lang: not every page was shown" >&2
  for bmp in "$work"/*-"$lang"-*.bmp; do
    [ -f "$bmp" ] || continue
    png=$out/$(basename "${bmp%.bmp}").png
    convert "$bmp" "$png" && echo "$png"
    rm -f "$bmp"
  done
done
