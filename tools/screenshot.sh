#!/usr/bin/env bash
# Screenshots of brontav.exe's main window with a few folders and devices, one per language,
# for people to look at. Runs on the current DISPLAY, or on an Xvfb of its own when there is
# none. BUILD_DIR chooses the build (default build/), OUT_DIR the folder of the .png files
# (default <build>/screenshots). Arguments: the languages (default: eng ger fre ita). With
# DIALOGS="new general information find time password progress search" the device dialogs and
# the progress dialog (over an upload and over a search) are shot too (shell_show.exe
# of the test build); further names: options-general options-search options-tools remote
# (the options sheet), newcfg opencfg savecfg openfw (the file dialogs), merge, and
# wizard-start wizard-default wizard-last (the setup wizard on the simulated routers' set).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
exe=$build/x64/bin/brontav.exe
winerun=$build/x64/wine-run
out=${OUT_DIR:-$build/screenshots}
ini=$root/tests/brontav/shell/data/sample.ini
[ -f "$exe" ] || { echo "build brontav.exe first (tools/test.sh or tools/run.sh)" >&2; exit 1; }
mkdir -p "$out"
langs=("$@")
[ ${#langs[@]} -gt 0 ] || langs=(eng ger fre ita)

xvfb_pid=""
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$root/tools/display.sh"
[ -n "${DISPLAY:-}" ] || olvarn_start_xvfb

# A prefix of its own in which Wine draws the window frames itself (no window manager needed).
olvarn_screenshot_prefix "$build" "$winerun"

for lang in "${langs[@]}"; do
  dir=$work/$lang
  mkdir -p "$dir"
  cp "$exe" "$dir/brontav.exe"
  cp "$ini" "$dir/brontav.ini"
  "$winerun" "$dir/brontav.exe" "/lang:$lang" </dev/null >/dev/null 2>&1 &
  app_pid=$!
  # The window's title is the product name in every language.
  for _ in $(seq 150); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Brontavel"' && break
    sleep 0.2
  done
  sleep 2
  import -window root "$out/brontav-$lang.png"
  echo "$out/brontav-$lang.png"
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  for dialog in ${DIALOGS:-}; do
    cp "$build/x64/tests/shell_show.exe" "$dir/brontav.exe"
    cp "$build/x64/bin/"*.dsc "$build/x64/bin/"*.wiz "$dir/" 2>/dev/null || true
    "$winerun" "$dir/brontav.exe" "$lang" "$dialog" </dev/null >/dev/null 2>&1 &
    app_pid=$!
    sleep 4
    import -window root -trim "$out/dialog-$dialog-$lang.png"
    echo "$out/dialog-$dialog-$lang.png"
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
  done
done
