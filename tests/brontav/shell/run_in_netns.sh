#!/usr/bin/env bash
# Runs the shell's end-to-end tests inside a network namespace made for them: loopback up with
# the routers' addresses 10.77.0.2-10.77.0.4, a route for 255.255.255.255 on lo, the device
# simulator with the profiles of tools/devsim/profiles.py on port 69, and Wine with a copy of
# the build's prefix (its wineserver owns the sockets, so it runs inside the namespace too).
# Exits 77 (skipped) when no namespace can be made or entered.
# Usage: run_in_netns.sh WINE_RUN TEST_EXE [test arguments]
set -u
wine_run=$1
exe=$2
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
prefix=${WINEPREFIX:-$(dirname "$wine_run")/wineprefix}
ns=olvarn-shell-$$
if ! ip netns add "$ns" 2>/dev/null; then
  echo "SKIPPED: cannot make a network namespace (ip netns add failed; needs root or" \
       "CAP_SYS_ADMIN): the end-to-end tests did not run"
  exit 77
fi
if ! ip netns exec "$ns" true 2>/dev/null; then
  ip netns del "$ns" 2>/dev/null
  echo "SKIPPED: cannot enter a network namespace here (ip netns exec failed): the" \
       "end-to-end tests did not run"
  exit 77
fi
work=$(mktemp -d /tmp/olvarn-shell-netns.XXXXXX)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null
  WINEPREFIX="$work/prefix" ip netns exec "$ns" wineserver -k >/dev/null 2>&1
  wait 2>/dev/null
  ip netns del "$ns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ip -n "$ns" link set lo up
for a in 10.77.0.1 10.77.0.2 10.77.0.3 10.77.0.4; do ip -n "$ns" addr add "$a/32" dev lo; done
ip -n "$ns" route add 255.255.255.255/32 dev lo
cp -a "$prefix" "$work/prefix"

control_port=6970
ip netns exec "$ns" python3 "$root/tools/devsim/devsim.py" --addr 10.77.0.2 --profile r200 \
  --device 10.77.0.3,r200,Warehouse --device 10.77.0.4,r310,Gateway --port 69 \
  --control-port "$control_port" --state "$work/sim" --log "$work/sim.jsonl" \
  --run-time 850 --ready "$work/sim.ready" </dev/null >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do [ -s "$work/sim.ready" ] && break; sleep 0.1; done
if [ ! -s "$work/sim.ready" ]; then
  echo "device simulator did not start in the namespace:" >&2
  cat "$work/sim.out" >&2
  exit 1
fi

ip netns exec "$ns" env WINEPREFIX="$work/prefix" DEVSIM_NETNS=1 DEVSIM_CONTROL="$control_port" \
  DEVSIM_LOG="Z:$work/sim.jsonl" "$wine_run" "$exe" "$@"
