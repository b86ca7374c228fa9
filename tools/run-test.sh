#!/usr/bin/env bash
# Runs one test entry on an X display and in a Wine prefix of its own, so that no test sees
# where another leaves the pointer, the focus or a window, and none shares a wineserver.
# The display is an Xvfb started here (it tells its number through a pipe) and stopped by its
# process id; the prefix is a copy of the build's template prefix. A watchdog ends the entry
# after its time: a screenshot of the display is taken first, as it is after any failure, and
# saved beside the entry's log in the build's test-logs folder.
#
# Usage: run-test.sh [--no-prefix] NAME SECONDS COMMAND [ARG ...]
#   --no-prefix  only the display (the entry brings a prefix of its own)
# Environment: OLVARN_TEST_BUILD (the build folder, set by CMake), OLVARN_TEST_KEEP=1 keeps
# the entry's prefix after success too.
set -u
own_prefix=1
if [ "${1:-}" = --no-prefix ]; then
  own_prefix=0
  shift
fi
name=$1 seconds=$2
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OLVARN_TEST_BUILD:?OLVARN_TEST_BUILD names the build folder}
logs=$build/test-logs
mkdir -p "$logs"
rm -f "$logs/$name.png" "$logs/$name.timeout"
. "$root/tools/display.sh"
. "$root/tools/prefix.sh"

xvfb_pid="" cmd_pid="" watchdog_pid=""
prefix=$build/test-prefixes/$name
stop_wine() {
  [ $own_prefix = 1 ] || return 0
  WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1
  WINEPREFIX=$prefix timeout 20 wineserver -w </dev/null >/dev/null 2>&1
}
cleanup() {
  [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null
  [ -n "$cmd_pid" ] && kill -KILL -- "-$cmd_pid" 2>/dev/null
  stop_wine
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 143' TERM INT

olvarn_start_xvfb 1280x1024x24 || { echo "run-test: no Xvfb display for $name" >&2; exit 1; }
echo "run-test: $name on display $DISPLAY"

if [ $own_prefix = 1 ]; then
  # ctest makes the template first (a fixture); a run by hand makes it here when missing.
  if [ ! -f "$build/test-prefix-template/.ready" ]; then
    flock "$build/.test-prefix-template.lock" bash "$root/tools/make-prefix-template.sh" \
      "$build/test-prefix-template" "$build/wine-run" || exit 1
  fi
  olvarn_clone_prefix "$build/test-prefix-template" "$prefix" ||
    { echo "run-test: cannot copy the template prefix to $prefix" >&2; exit 1; }
  export WINEPREFIX=$prefix
  # The prefix's wineserver and services must not hold ctest's pipes open.
  wineserver -p </dev/null >/dev/null 2>&1
  timeout 120 "$build/wine-run" wineboot </dev/null >/dev/null 2>&1
fi

shoot() {
  timeout 30 import -display "$DISPLAY" -window root "$logs/$name.png" </dev/null >/dev/null 2>&1
}

# The command runs in a process group of its own, so the watchdog can end all of it.
setsid "$@" &
cmd_pid=$!
(
  sleep "$seconds"
  echo "run-test: $name still running after $seconds s: screenshot $logs/$name.png" >&2
  touch "$logs/$name.timeout"
  shoot
  kill -TERM -- "-$cmd_pid" 2>/dev/null
  sleep 5
  kill -KILL -- "-$cmd_pid" 2>/dev/null
) </dev/null >/dev/null 2>&1 &
watchdog_pid=$!
wait "$cmd_pid"
status=$?
cmd_pid=""
kill "$watchdog_pid" 2>/dev/null
wait "$watchdog_pid" 2>/dev/null
watchdog_pid=""

if [ -f "$logs/$name.timeout" ]; then
  echo "run-test: $name timed out after $seconds s; screenshot of its display: $logs/$name.png" >&2
  status=124
elif [ $status -ne 0 ] && [ $status -ne "${OLVARN_TEST_SKIP_CODE:-77}" ]; then
  shoot
  echo "run-test: $name failed ($status); screenshot of its display: $logs/$name.png" >&2
fi
stop_wine
if [ $own_prefix = 1 ] && { [ $status -eq 0 ] || [ $status -eq 77 ]; } && [ -z "${OLVARN_TEST_KEEP:-}" ]; then
  rm -rf "$prefix"
fi
exit $status
