#!/usr/bin/env bash
# Runs the device test program against the simulated serial console: a pseudo terminal that
# the build's Wine prefix sees as COM37 (dosdevices/com37), the simulator on its master side
# with a control socket on loopback, stopped by its process id when the program ends.
# Usage: run_with_serial.sh WINE_RUN TEST_EXE [test arguments]
set -u
wine_run=$1
exe=$2
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
prefix=${WINEPREFIX:-$(sed -n 's/^export WINEPREFIX="\${WINEPREFIX:-\(.*\)}"$/\1/p' "$wine_run")}
if [ -z "$prefix" ] || [ ! -d "$prefix/dosdevices" ]; then
  echo "no Wine prefix with dosdevices: $prefix" >&2
  exit 1
fi
work=$(mktemp -d /tmp/olvarn-serial.XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait 2>/dev/null
  [ -L "$prefix/dosdevices/com37" ] && rm -f "$prefix/dosdevices/com37"
  rm -rf "$work"
}
trap cleanup EXIT

control_port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$root/tools/devsim/serialdev.py" --link "$prefix/dosdevices/com37" \
  --control-port "$control_port" --log "$work/serial.jsonl" --ready "$work/ready" \
  --run-time 600 </dev/null >"$work/serial.out" 2>&1 &
pid=$!
for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.1; done
if [ ! -s "$work/ready" ]; then
  echo "serial simulator did not start:" >&2
  cat "$work/serial.out" >&2
  exit 1
fi
export SERIALDEV_PORT=COM37 SERIALDEV_CONTROL=$control_port
"$wine_run" "$exe" "$@"
rc=$?
if [ $rc -ne 0 ]; then
  echo "--- serial simulator output" >&2
  tail -n 30 "$work/serial.out" >&2
fi
exit $rc
