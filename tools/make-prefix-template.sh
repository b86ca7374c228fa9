#!/usr/bin/env bash
# Makes the Wine prefix that every test entry's own prefix is copied from, once per build
# folder. Xvfb has no window manager, and Wine waits up to two seconds for one at every hidden
# or destroyed managed window: windows in the test prefixes are unmanaged.
# Arguments: template folder, the build's wine-run.
set -u
template=$1 winerun=$2
[ -f "$template/.ready" ] && exit 0
rm -rf "$template"
mkdir -p "$template"
export WINEPREFIX="$template"
# The prefix's own wineserver and services must not hold ctest's pipes open.
wineserver -p </dev/null >/dev/null 2>&1
"$winerun" wineboot -i </dev/null >/dev/null 2>&1
"$winerun" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
wineserver -k </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1
[ -f "$template/system.reg" ] || { echo "wineboot made no prefix in $template" >&2; exit 1; }
grep -q '"Managed"="N"' "$template/user.reg" || { echo "the template's windows stay managed" >&2; exit 1; }
touch "$template/.ready"
