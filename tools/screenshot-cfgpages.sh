#!/usr/bin/env bash
# Screenshot of a configuration sheet with a page built from items and a plug-in page, for
# people to look at. Runs on the current DISPLAY, or on an Xvfb of its own when there is none.
# BUILD_DIR chooses the build (default build/), OUT_DIR the folder of the .png files (default
# <build>/screenshots). The x64 build must contain tests/dialogs_show.exe.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
exe=$build/x64/tests/dialogs_show.exe
winerun=$build/x64/wine-run
out=${OUT_DIR:-$build/screenshots}
[ -f "$exe" ] || { echo "build $exe first (tools/test.sh)" >&2; exit 1; }
mkdir -p "$out"

xvfb_pid=""
app_pid=""
work=$(mktemp -d)
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$root/tools/display.sh"
[ -n "${DISPLAY:-}" ] || olvarn_start_xvfb

# The prefix in which Wine draws the window frames itself (no window manager needed).
olvarn_screenshot_prefix "$build" "$winerun"

(cd "$(dirname "$exe")" && exec "$winerun" "$exe" 30 </dev/null >/dev/null 2>&1) &
app_pid=$!
for _ in $(seq 150); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Configuration"' && break
  sleep 0.2
done
sleep 2
import -window root "$out/cfgpage.png"
echo "$out/cfgpage.png"
