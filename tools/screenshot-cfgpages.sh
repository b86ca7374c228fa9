#!/usr/bin/env bash
# Screenshots of the configuration dialogs, for people to look at: a sheet with a page built from
# items and a plug-in page (cfgpage.png), and the configuration sheet, a table dialog, an entry
# dialog and a static table menu in English, German, French and Italian
# (cfgsheet-<what>-<language>.png). Runs on the current DISPLAY, or on an Xvfb of its own when
# there is none. BUILD_DIR chooses the build (default build/), OUT_DIR the folder of the .png
# files (default <build>/screenshots). The x64 build must contain tests/dialogs_show.exe and
# tests/cfgsheet_show.exe.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
exe=$build/x64/tests/dialogs_show.exe
sheetexe=$build/x64/tests/cfgsheet_show.exe
winerun=$build/x64/wine-run
out=${OUT_DIR:-$build/screenshots}
for e in "$exe" "$sheetexe"; do
  [ -f "$e" ] || { echo "build $e first (tools/test.sh)" >&2; exit 1; }
done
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
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""

# The configuration sheet on the test fixture; the program says when its window is up.
for lang in en de fr it; do
  for what in sheet table entry menu; do
    rm -f "$work/ready"
    (cd "$(dirname "$sheetexe")" && exec "$winerun" "$sheetexe" "$lang" "$what" 30 \
       "Z:$work/ready" </dev/null >/dev/null 2>&1) &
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
