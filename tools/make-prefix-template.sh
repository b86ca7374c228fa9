#!/usr/bin/env bash
# Makes the Wine prefix that test groups needing a prefix of their own start from, once per
# build folder. Arguments: template folder, the build's wine-run.
set -u
template=$1 winerun=$2
[ -f "$template/.ready" ] && exit 0
rm -rf "$template"
mkdir -p "$template"
export WINEPREFIX="$template"
# The prefix's own wineserver and services must not hold ctest's pipes open.
wineserver -p </dev/null >/dev/null 2>&1
"$winerun" wineboot -i </dev/null >/dev/null 2>&1
wineserver -k </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1
[ -f "$template/system.reg" ] || { echo "wineboot made no prefix in $template" >&2; exit 1; }
touch "$template/.ready"
