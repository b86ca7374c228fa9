#!/usr/bin/env bash
# Builds the suite for x86-64 and starts the configuration program under Wine. Arguments go to
# the program (for example lang:de).
set -euo pipefail
OLVARN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$OLVARN_ROOT/tools/deps.sh"
olvarn_install_deps
build=${BUILD_DIR:-$OLVARN_ROOT/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
olvarn_configure "$build/x64" x86_64-w64-mingw32 -DBUILD_TESTING=OFF
cmake --build "$build/x64" -j "$(nproc)"
program="$build/x64/bin/brontav.exe"
if [ ! -f "$program" ]; then
  echo "built everything in $build/x64/bin; brontav.exe is not part of the build yet"
  exit 0
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "DISPLAY is not set: start it from a desktop session, or under a virtual display with" >&2
  echo "  xvfb-run -a bash tools/run.sh" >&2
  exit 1
fi
exec "$build/x64/wine-run" "$program" "$@"
