#!/usr/bin/env bash
# Screenshots of the library's dialogs under Wine and Xvfb, for people to look at.
# Usage: tools/screenshot-dialogs.sh [OUTDIR] [KIND:LANGID ...]
#   KIND is message, once, details or about; LANGID a hexadecimal language (409, 407, 40c, 410).
# BUILD_DIR chooses the build folder (default build/); the x64 build must contain
# tests/xutil_show.exe. Without DISPLAY an own Xvfb is started and stopped again.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/screenshots}
shift || true
shots=("$@")
[ ${#shots[@]} -gt 0 ] || shots=(message:409 message:407 about:409 about:40c once:410 details:409)
exe="$build/x64/tests/xutil_show.exe"
[ -f "$exe" ] || { echo "build $exe first (tools/test.sh)" >&2; exit 1; }
mkdir -p "$out"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
. "$root/tools/display.sh"
[ -n "${DISPLAY:-}" ] || olvarn_start_xvfb
export WINEPREFIX="${WINEPREFIX:-$build/x64/wineprefix}"

cd "$build/x64/tests"
# Unmanaged windows: Wine draws their frames itself where there is no window manager.
"$build/x64/wine-run" reg add 'HKCU\Software\Wine\AppDefaults\xutil_show.exe\X11 Driver' \
  /v Managed /d N /f </dev/null >/dev/null 2>&1 || true
for shot in "${shots[@]}"; do
  kind=${shot%%:*} lang=${shot#*:}
  "$build/x64/wine-run" "$exe" "$kind" "$lang" </dev/null >/dev/null 2>&1 &
  pid=$!
  sleep "${SHOT_DELAY:-4}"
  import -window root "$out/$kind-$lang.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$out/$kind-$lang.png"
done
