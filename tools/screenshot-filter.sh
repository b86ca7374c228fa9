#!/usr/bin/env bash
# Screenshots of the IP filter plug-in's pages and dialogs in its five languages, for people
# to look at: the filter page, the rule sheet's pages, both station dialogs, the custom
# services dialog and every page of the filter wizard. Runs on the current DISPLAY, or on an
# Xvfb of its own when there is none. BUILD_DIR chooses the build (default build/), OUT_DIR
# the folder of the .png files (default <build>/screenshots/filter).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
exe=$build/x64/tests/filterplugin_tests.exe
winerun=$build/x64/wine-run
out=${OUT_DIR:-$build/screenshots/filter}
[ -f "$exe" ] || { echo "build $exe first (tools/test.sh)" >&2; exit 1; }
mkdir -p "$out"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
. "$root/tools/display.sh"
[ -n "${DISPLAY:-}" ] || olvarn_start_xvfb 1280x1024x24

# The prefix in which Wine draws the window frames itself (no window manager needed).
olvarn_screenshot_prefix "$build" "$winerun"

rm -f "$out"/*.bmp
(cd "$(dirname "$exe")" &&
  FILTER_SHOTS="Z:$(echo "$out" | tr / '\\')" "$winerun" "$exe" --gtest_also_run_disabled_tests \
    --gtest_filter='FilterScreens.*' </dev/null)
# Each shot is the whole screen; only the windows are kept.
for bmp in "$out"/*.bmp; do
  convert "$bmp" -trim +repage "${bmp%.bmp}.png"
  rm -f "$bmp"
  echo "${bmp%.bmp}.png"
done
