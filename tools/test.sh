#!/usr/bin/env bash
# Builds the suite for x86-64 (with tests) and i686 (compile and link only), then runs every
# test under Wine, each test entry on an Xvfb display and in a Wine prefix of its own.
# Arguments go to ctest (for example -R xutil).
# BUILD_DIR chooses the build folder (default build/), TEST_I686=0 skips the 32-bit build,
# OLVARN_CMAKE_ARGS adds configure arguments (for example -DOLVARN_SUBDIRS=xutil).
# One GUI test program on a display of its own by hand: see the README (tools/run-test.sh).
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

# Every test entry runs on an Xvfb display and in a Wine prefix of its own (tools/run-test.sh),
# so entries run side by side without sharing a pointer, a focus or a wineserver.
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
shots=$(ls "$build/x64/test-logs/"*.png 2>/dev/null || true)
if [ -n "$shots" ]; then
  echo "screenshots of the displays of failed or timed-out test entries:"
  echo "$shots"
fi
echo "all took $(( $(date +%s) - start )) s"
exit $status
