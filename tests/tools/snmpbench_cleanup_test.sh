#!/usr/bin/env bash
# tools/snmpbench/run.sh, run briefly with a temporary folder of its own: it must end with 0 and
# leave no folder of its own behind (its trap used to stop at the wait for the killed agent).
# Arguments: the source folder, the build folder (with x64/ inside).
set -u
root=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
TMPDIR=$tmp BUILD_DIR=$build SECONDS_EACH=1 DEVICES=2 VARS=2 \
  timeout 300 bash "$root/tools/snmpbench/run.sh" >"$tmp.log" 2>&1
status=$?
cat "$tmp.log"; rm -f "$tmp.log"
[ $status -eq 0 ] || { echo "run.sh ended with $status"; exit 1; }
left=$(find "$tmp" -mindepth 1 -maxdepth 1 -name 'tmp.*')
[ -z "$left" ] || { echo "run.sh left behind: $left"; exit 1; }
echo "run.sh ended with 0 and left nothing behind"
