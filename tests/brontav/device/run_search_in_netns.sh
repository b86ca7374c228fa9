#!/usr/bin/env bash
# Runs the broadcast search tests inside a network namespace made for them: loopback up, a
# route for 255.255.255.255 on lo, the device simulator on port 69 of every address, and Wine
# with a copy of the entry's prefix (its wineserver owns the sockets, so it must run inside the
# namespace too). Exits 77 (skipped) when no namespace can be made or entered.
# Usage: run_search_in_netns.sh WINE_RUN TEST_EXE [test arguments]
set -u
wine_run=$1
exe=$2
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
prefix=${WINEPREFIX:-$(dirname "$wine_run")/wineprefix}
. "$root/tools/netns.sh"
olvarn_netns_open "olvarn-search-$$" "the broadcast search tests"
work=$(mktemp -d /tmp/olvarn-netns.XXXXXX)
trap 'olvarn_netns_close "$work"' EXIT

. "$root/tools/prefix.sh"
olvarn_clone_prefix "$prefix" "$work/prefix" || { echo "cannot copy the prefix $prefix" >&2; exit 1; }
control_port=6970
olvarn_netns_simulator "$work" --addr 127.0.0.2 --port 69 --control-port "$control_port" \
  --run-time 300

ip netns exec "$netns_name" env WINEPREFIX="$work/prefix" DEVSIM_NETNS=1 DEVSIM_ADDR=127.0.0.2 \
  DEVSIM_PORT=69 DEVSIM_CONTROL="$control_port" DEVSIM_LOG="Z:$work/sim.jsonl" \
  "$wine_run" "$exe" "$@"
