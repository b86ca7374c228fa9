#!/usr/bin/env bash
# Runs the device test program with its peers on loopback: the device simulator on 127.0.0.2
# and tftp-hpa's in.tftpd on 127.0.0.3, each on a free port, both stopped by their process id
# when the program ends (and ending by themselves after a bounded time).
# Usage: run_with_peers.sh WINE_RUN TEST_EXE [test arguments]
set -u
wine_run=$1
exe=$2
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
work=$(mktemp -d /tmp/olvarn-device.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Four free UDP ports: simulator, its control socket, in.tftpd, spare.
read -r sim_port control_port tftpd_port spare_port < <(python3 - <<'PY'
import socket
socks = []
for _ in range(4):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))
PY
)

python3 "$root/tools/devsim/devsim.py" --addr 127.0.0.2 --port "$sim_port" \
  --control-port "$control_port" --state "$work/sim" --log "$work/sim.jsonl" \
  --run-time 900 --ready "$work/sim.ready" </dev/null >"$work/sim.out" 2>&1 &
pids+=($!)

mkdir -p "$work/tftproot"
chmod 777 "$work/tftproot"
/usr/sbin/in.tftpd -L -a "127.0.0.3:$tftpd_port" -s "$work/tftproot" -c -u root -p \
  </dev/null >"$work/tftpd.out" 2>&1 &
pids+=($!)

for _ in $(seq 100); do [ -s "$work/sim.ready" ] && break; sleep 0.1; done
if [ ! -s "$work/sim.ready" ]; then
  echo "device simulator did not start:" >&2
  cat "$work/sim.out" >&2
  exit 1
fi

export DEVSIM_ADDR=127.0.0.2 DEVSIM_PORT=$sim_port DEVSIM_CONTROL=$control_port
export DEVSIM_LOG="Z:$work/sim.jsonl" DEVSIM_STATE="Z:$work/sim"
export TFTPD_ADDR=127.0.0.3 TFTPD_PORT=$tftpd_port TFTPD_DIR="Z:$work/tftproot"
export DEVTEST_SPARE_PORT=$spare_port
# Wine prefers its built-in remote access library even when a program loads one by full path;
# the test program takes the stand-in built beside it.
"$wine_run" reg add 'HKCU\Software\Wine\AppDefaults\device_tests.exe\DllOverrides' \
  /v rasapi32 /d native /f </dev/null >/dev/null 2>&1
"$wine_run" "$exe" "$@"
rc=$?
if [ $rc -ne 0 ] && [ -s "$work/sim.out" ]; then
  echo "--- simulator output" >&2
  tail -n 30 "$work/sim.out" >&2
fi
exit $rc
