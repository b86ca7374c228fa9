#!/usr/bin/env bash
# Runs the broadcast search tests inside a network namespace made for them: loopback up, a
# route for 255.255.255.255 on lo, the device simulator on port 69 of every address, and Wine
# with a copy of the entry's prefix (its wineserver owns the sockets, so it must run inside the
# namespace too). Exits 77 (skipped) when no namespace can be made or entered.
# Usage: run_in_netns.sh WINE_RUN TEST_EXE [test arguments]
set -u
wine_run=$1
exe=$2
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
prefix=${WINEPREFIX:-$(dirname "$wine_run")/wineprefix}
ns=olvarn-search-$$
if ! ip netns add "$ns" 2>/dev/null; then
  echo "SKIPPED: cannot make a network namespace (ip netns add failed; needs root or" \
       "CAP_SYS_ADMIN): the broadcast search tests did not run"
  exit 77
fi
# Entering it can still fail where / is no mount point (a chroot, some containers).
if ! ip netns exec "$ns" true 2>/dev/null; then
  ip netns del "$ns" 2>/dev/null
  echo "SKIPPED: cannot enter a network namespace here (ip netns exec failed): the broadcast" \
       "search tests did not run"
  exit 77
fi
work=$(mktemp -d /tmp/olvarn-netns.XXXXXX)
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
ip -n "$ns" route add 255.255.255.255/32 dev lo
. "$root/tools/prefix.sh"
olvarn_clone_prefix "$prefix" "$work/prefix" || { echo "cannot copy the prefix $prefix" >&2; exit 1; }

control_port=6970
ip netns exec "$ns" python3 "$root/tools/devsim/devsim.py" --addr 127.0.0.2 --port 69 \
  --control-port "$control_port" --state "$work/sim" --log "$work/sim.jsonl" \
  --run-time 300 --ready "$work/sim.ready" </dev/null >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do [ -s "$work/sim.ready" ] && break; sleep 0.1; done
if [ ! -s "$work/sim.ready" ]; then
  echo "device simulator did not start in the namespace:" >&2
  cat "$work/sim.out" >&2
  exit 1
fi

ip netns exec "$ns" env WINEPREFIX="$work/prefix" DEVSIM_NETNS=1 DEVSIM_ADDR=127.0.0.2 \
  DEVSIM_PORT=69 DEVSIM_CONTROL="$control_port" DEVSIM_LOG="Z:$work/sim.jsonl" \
  "$wine_run" "$exe" "$@"
