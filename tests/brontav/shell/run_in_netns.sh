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
. "$root/tools/netns.sh"
olvarn_netns_open "olvarn-shell-$$" "the end-to-end tests"
work=$(mktemp -d /tmp/olvarn-shell-netns.XXXXXX)
trap 'olvarn_netns_close "$work"' EXIT

for a in 10.77.0.1 10.77.0.2 10.77.0.3 10.77.0.4; do ip -n "$netns_name" addr add "$a/32" dev lo; done
cp -a "$prefix" "$work/prefix"
control_port=6970
olvarn_netns_simulator "$work" --addr 10.77.0.2 --profile r200 --device 10.77.0.3,r200,Warehouse \
  --device 10.77.0.4,r310,Gateway --port 69 --control-port "$control_port" --run-time 850

ip netns exec "$netns_name" env WINEPREFIX="$work/prefix" DEVSIM_NETNS=1 \
  DEVSIM_CONTROL="$control_port" DEVSIM_LOG="Z:$work/sim.jsonl" "$wine_run" "$exe" "$@"
