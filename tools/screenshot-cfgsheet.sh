#!/usr/bin/env bash
# Screenshots of the configuration sheet, a table dialog, an entry dialog and a static table
# menu in English, German, French and Italian, for people to look at. Runs on the current
# DISPLAY, or on an Xvfb of its own when there is none. BUILD_DIR chooses the build (default
# build/), OUT_DIR the folder of the .png files (default <build>/screenshots). The x64 build must
# contain tests/cfgsheet_show.exe.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
exe=$build/x64/tests/cfgsheet_show.exe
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

for lang in en de fr it; do
  for what in sheet table entry menu; do
    rm -f "$work/ready"
    (cd "$(dirname "$exe")" && exec "$winerun" "$exe" "$lang" "$what" 30 "Z:$work/ready" \
       </dev/null >/dev/null 2>&1) &
    app_pid=$!
    for _ in $(seq 300); do [ -f "$work/ready" ] && break; sleep 0.2; done
    [ -f "$work/ready" ] || { echo "no $what window in $lang" >&2; exit 1; }
    sleep 1
    import -window root "$out/cfgsheet-$what-$lang.png"
    echo "$out/cfgsheet-$what-$lang.png"
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
  done
done
