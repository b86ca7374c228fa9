#!/usr/bin/env bash
# Runs kestro's search tests inside a network namespace made for them, where the broadcast of
# the Find reaches only the simulators started here: loopback up, a route for 255.255.255.255
# on lo, the device simulator on port 69 of every address with two devices (127.0.0.2 and
# 127.0.0.3), the project's SNMP agent on 127.0.0.2 and 127.0.0.3 port 161 serving the
# simulated devices' tables, and Wine with a copy of the entry's prefix (its wineserver owns the
# sockets, so it runs inside the namespace too). Exits 77 (skipped) when no namespace can be made
# or entered.
# Usage: run_engine_in_netns.sh WINE_RUN TEST_EXE [test arguments]
set -u
wine_run=$1
exe=$2
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
prefix=${WINEPREFIX:-$(dirname "$wine_run")/wineprefix}
. "$root/tools/netns.sh"
olvarn_netns_open "kestro-search-$$" "the monitor's namespace tests"
ns=$netns_name
work=$(mktemp -d /tmp/kestro-netns.XXXXXX)
agent=""
cleanup() {
  [ -n "$agent" ] && kill "$agent" 2>/dev/null
  olvarn_netns_close "$work"
}
trap cleanup EXIT

. "$root/tools/prefix.sh"
olvarn_clone_prefix "$prefix" "$work/prefix" || { echo "cannot copy the prefix $prefix" >&2; exit 1; }

ip netns exec "$ns" python3 "$root/tools/snmpagent/snmpagent.py" --address 127.0.0.2 \
  --address 127.0.0.3 --control 127.0.0.1:16171 --lifetime 600 --profile olvarn \
  </dev/null >"$work/agent.out" 2>&1 &
agent=$!
olvarn_netns_simulator "$work" --addr 127.0.0.2 --port 69 --control-port 6970 --run-time 600
# The second simulated device, of the VPN type.
ip netns exec "$ns" python3 - <<'PY'
import json, socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(3)
s.sendto(json.dumps({"op": "add", "dev": "127.0.0.3", "device": "Olvarn RT 1604 VPN",
                     "name": "sim2", "mac": "00A0570A0B0D"}).encode(), ("127.0.0.1", 6970))
s.recv(65536)
PY
ready=0
for _ in $(seq 100); do
  if ip netns exec "$ns" python3 -c "
import socket,sys
s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.settimeout(0.2)
s.sendto(b'ping',('127.0.0.1',16171)); sys.exit(0 if s.recv(100)==b'pong' else 1)" 2>/dev/null; then
    ready=1; break
  fi
  sleep 0.1
done
if [ $ready = 0 ]; then
  echo "SNMP agent did not start in the namespace:" >&2
  cat "$work/agent.out" >&2
  exit 1
fi

ip netns exec "$ns" env WINEPREFIX="$work/prefix" KESTRO_NETNS=1 DEVSIM_CONTROL=6970 \
  KESTRO_AGENT_CONTROL=127.0.0.1:16171 "$wine_run" "$exe" "$@"
