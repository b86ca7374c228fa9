# Sourced by the scripts that run tests or the program inside a network namespace of their
# own, with the device simulator answering there.

# olvarn_netns_open NAME WHAT: makes the namespace NAME (loopback up) and leaves its name in
# netns_name; exits 77 (skipped) with a line naming WHAT when no namespace can be made or
# entered (no root or CAP_SYS_ADMIN, or / is no mount point in a chroot or container).
olvarn_netns_open() {
  netns_name=$1
  if ! ip netns add "$netns_name" 2>/dev/null; then
    echo "SKIPPED: cannot make a network namespace (ip netns add failed; needs root or" \
         "CAP_SYS_ADMIN): $2 did not run"
    exit 77
  fi
  if ! ip netns exec "$netns_name" true 2>/dev/null; then
    ip netns del "$netns_name" 2>/dev/null
    echo "SKIPPED: cannot enter a network namespace here (ip netns exec failed): $2 did not run"
    exit 77
  fi
  ip -n "$netns_name" link set lo up
  # The search broadcasts to 255.255.255.255: loopback carries it to the simulator.
  ip -n "$netns_name" route add 255.255.255.255/32 dev lo
}

# olvarn_netns_simulator WORK [devsim arguments]: starts tools/devsim in the namespace with its
# state and packet log in WORK (WORK/sim, WORK/sim.jsonl), leaves its process id in netns_sim
# and waits until its sockets are open; exits 1 when it does not start.
olvarn_netns_simulator() {
  local work=$1 root
  shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  ip netns exec "$netns_name" python3 "$root/tools/devsim/devsim.py" --state "$work/sim" \
    --log "$work/sim.jsonl" --ready "$work/sim.ready" "$@" </dev/null >"$work/sim.out" 2>&1 &
  netns_sim=$!
  for _ in $(seq 100); do [ -s "$work/sim.ready" ] && break; sleep 0.1; done
  if [ ! -s "$work/sim.ready" ]; then
    echo "device simulator did not start in the namespace:" >&2
    cat "$work/sim.out" >&2
    exit 1
  fi
}

# olvarn_netns_close WORK: stops the simulator and the namespace's wineserver for the prefix
# WORK/prefix, removes the namespace and WORK.
olvarn_netns_close() {
  [ -n "${netns_sim:-}" ] && kill "$netns_sim" 2>/dev/null
  WINEPREFIX="$1/prefix" ip netns exec "$netns_name" wineserver -k >/dev/null 2>&1
  wait 2>/dev/null
  ip netns del "$netns_name" 2>/dev/null
  rm -rf "$1"
}
