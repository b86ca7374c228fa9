#!/usr/bin/env bash
# The accounting view benchmark: the project's agent plays an Olvarn device with a 10,000-row
# accounting table on 127.0.0.198, and acctbench.exe walks it alone and into a list view.
# Usage: tools/acctbench/run.sh [rows]   (after a build; BUILD_DIR chooses the build)
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
rows=${1:-10000}
python3 "$root/tools/snmpagent/snmpagent.py" --address 127.0.0.198 --control 127.0.0.1:16198 \
  --lifetime 600 --nolog --profile olvarn --rows "$rows" >/dev/null 2>&1 &
agent=$!
trap 'kill $agent 2>/dev/null; wait $agent 2>/dev/null' EXIT
for _ in $(seq 50); do
  python3 -c "
import socket,sys
s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.settimeout(0.2)
s.sendto(b'ping',('127.0.0.1',16198)); sys.exit(0 if s.recv(100)==b'pong' else 1)" 2>/dev/null && break
  sleep 0.2
done
"$build/x64/wine-run" "$build/x64/tests/kestro_acct_bench.exe" 127.0.0.198
