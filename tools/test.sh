#!/usr/bin/env bash
# Builds the suite for x86-64 (with tests) and i686 (compile and link only), then runs every
# test under Wine with one Xvfb. Arguments go to ctest (for example -R xutil).
# BUILD_DIR chooses the build folder (default build/), TEST_I686=0 skips the 32-bit build,
# OLVARN_CMAKE_ARGS adds configure arguments (for example -DOLVARN_SUBDIRS=xutil).
# After the whole suite, tools/fuzz.sh fuzzes the parsers natively; OLVARN_FUZZ=0 skips that
# stage (OLVARN_FUZZ=1 runs it after a chosen set of tests too).
set -euo pipefail
OLVARN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$OLVARN_ROOT/tools/deps.sh"
olvarn_install_deps

build=${BUILD_DIR:-$OLVARN_ROOT/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=$(nproc)
read -r -a extra <<<"${OLVARN_CMAKE_ARGS:-}"

start=$(date +%s)
olvarn_configure "$build/x64" x86_64-w64-mingw32 -DBUILD_TESTING=ON "${extra[@]}"
cmake --build "$build/x64" -j "$jobs"
if [ "${TEST_I686:-1}" != 0 ]; then
  olvarn_configure "$build/x86" i686-w64-mingw32 -DBUILD_TESTING=OFF "${extra[@]}"
  cmake --build "$build/x86" -j "$jobs"
fi
echo "build took $(( $(date +%s) - start )) s"

export WINEPREFIX="$build/x64/wineprefix"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# One Xvfb for the whole run.
. "$OLVARN_ROOT/tools/display.sh"
olvarn_start_xvfb 1280x1024x24

# Wine's services must not inherit ctest's pipes, or ctest never ends.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || { echo "wineserver did not start" >&2; exit 1; }
"$build/x64/wine-run" wineboot </dev/null >/dev/null 2>&1 || true

status=0
ctest --test-dir "$build/x64" -j "$jobs" --output-on-failure "$@" || status=$?
# The parsers built natively with sanitizers, each harness for a bounded time on its corpus
# (tools/fuzz.sh). It runs with the whole suite: OLVARN_FUZZ=0 skips it, OLVARN_FUZZ=1 runs it
# after a chosen set of tests too; OLVARN_FUZZ_SECONDS sets the time per harness.
fuzz_default=1
[ $# -gt 0 ] && fuzz_default=0
if [ "${OLVARN_FUZZ:-$fuzz_default}" != 0 ]; then
  BUILD_DIR="$build" bash "$OLVARN_ROOT/tools/fuzz.sh" "${OLVARN_FUZZ_SECONDS:-40}" || status=1
fi
echo "all took $(( $(date +%s) - start )) s"
exit $status
