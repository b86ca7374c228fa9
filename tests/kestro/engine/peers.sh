#!/usr/bin/env bash
# Runs the engine's tests with their peers on loopback: the project's scripted SNMP agent on
# 127.0.0.170-189 and net-snmp's snmpd on 127.0.0.169 (its own configuration, no other
# listeners). Both end by themselves after a bounded time and are stopped by pid here.
# Usage: peers.sh WINE_RUN TEST_EXE [gtest arguments]
set -u
wine_run=$1
exe=$2
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
dir=$(mktemp -d /tmp/kestro-peers.XXXXXX)
snmpd_addr=127.0.0.169
stranger=127.0.0.190
control=127.0.0.1:16170
lifetime=600
agent_pid=""
snmpd_pid=""
traps_pid=""

cleanup() {
  for pid in $traps_pid $agent_pid $snmpd_pid; do
    kill "$pid" 2>/dev/null
  done
  for pid in $traps_pid $agent_pid $snmpd_pid; do
    wait "$pid" 2>/dev/null
  done
  if [ -n "${KESTRO_PEERS_KEEP:-}" ]; then echo "peer files kept in $dir"; else rm -rf "$dir"; fi
}
trap cleanup EXIT

# The addresses and ports are fixed: runs from other build folders wait for each other.
exec 9>/tmp/kestro-snmp-peers.lock
flock -w 800 9 || { echo "another peer run holds /tmp/kestro-snmp-peers.lock" >&2; exit 1; }

python3 "$root/tools/snmpagent/snmpagent.py" --range 170-189 --control "$control" \
  --lifetime "$lifetime" >"$dir/agent.log" 2>&1 9>&- &
agent_pid=$!

mkdir -p "$dir/persist"
cat >"$dir/snmpd.conf" <<CONF
agentaddress udp:$snmpd_addr:161
rocommunity kestro 127.0.0.0/8
rwcommunity kestrowrite 127.0.0.0/8
sysName kestro-peer
sysContact kestro@example.test
sysServices 72
CONF
# No MIB files: the tests name every object by number.
SNMP_PERSISTENT_DIR="$dir/persist" MIBS="" MIBDIRS="$dir/nomibs" timeout "$lifetime" \
  /usr/sbin/snmpd -f -C -c "$dir/snmpd.conf" -Lf "$dir/snmpd.log" -I -smux </dev/null 9>&- &
snmpd_pid=$!

snmp_opts=(-v1 -r0 -t0.3 -M /dev/null)
ready=0
for _ in $(seq 30); do
  if snmpget "${snmp_opts[@]}" -c kestro "$snmpd_addr" 1.3.6.1.2.1.1.5.0 >/dev/null 2>&1; then
    ready=1
    break
  fi
  sleep 0.1
done
[ $ready = 1 ] || { echo "snmpd did not answer on $snmpd_addr:161" >&2; cat "$dir/snmpd.log" >&2; exit 1; }

python3 - "$control" <<'PY' || { echo "the SNMP agent did not start" >&2; cat "$dir/agent.log" >&2; exit 1; }
import socket, sys, time
host, port = sys.argv[1].rsplit(":", 1)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(0.2)
for _ in range(25):
    try:
        s.sendto(b"ping", (host, int(port)))
        if s.recv(100) == b"pong":
            sys.exit(0)
    except OSError:
        time.sleep(0.1)
sys.exit(1)
PY

# Packets of net-snmp's own tools, for the codec to be compared against.
snmpget -d "${snmp_opts[@]}" -c kestro -On "$snmpd_addr" 1.3.6.1.2.1.1.5.0 1.3.6.1.2.1.1.4.0 \
  1.3.6.1.2.1.1.7.0 >"$dir/get-dump.txt" 2>&1
snmptrap -d -v1 -M /dev/null -c kestro 127.0.0.1:16198 1.3.6.1.4.1.99 "$snmpd_addr" 6 1 12345 \
  1.3.6.1.4.1.99.10.1 s "from snmptrap" 1.3.6.1.4.1.99.10.2 i -7 >"$dir/trap-dump.txt" 2>&1

# Traps from snmpd's address and from a stranger once the test says where it listens.
(
  for _ in $(seq $((lifetime * 10))); do
    if [ -s "$dir/trap-ready" ]; then
      port=$(tr -dc 0-9 <"$dir/trap-ready")
      for from in "$stranger" "$snmpd_addr"; do
        snmptrap -v1 -M /dev/null --clientaddr="$from" -c kestro "127.0.0.1:$port" \
          1.3.6.1.4.1.99 "$snmpd_addr" 6 1 100 1.3.6.1.2.1.1.5.0 s "trap from $from" \
          >>"$dir/trap-send.log" 2>&1
      done
      echo sent >"$dir/trap-sent"
      exit 0
    fi
    sleep 0.1
  done
) 9>&- &
traps_pid=$!

set_value="kestro-set-$$-$RANDOM"
# The ifTable's descriptions as snmpwalk gives them, for the table walk test.
snmpwalk "${snmp_opts[@]}" -c kestro -Oqv "$snmpd_addr" 1.3.6.1.2.1.2.2.1.2 2>/dev/null |
  sed 's/^"//; s/"$//' >"$dir/ifdescr.txt"
KESTRO_AGENT_CONTROL="$control" KESTRO_AGENT_FIRST=170 KESTRO_SNMPD="$snmpd_addr" \
  KESTRO_PEER_DIR="Z:$dir" KESTRO_SET_VALUE="$set_value" \
  "$wine_run" "$exe" "$@" 9>&-
status=$?

# The set the test made must be what snmpd now serves.
if grep -q "^set" "$dir/set-done" 2>/dev/null; then
  got=$(snmpget "${snmp_opts[@]}" -c kestro -Oqv "$snmpd_addr" 1.3.6.1.2.1.1.6.0 2>&1)
  if [ "$got" != "\"$set_value\"" ] && [ "$got" != "$set_value" ]; then
    echo "snmpget sysLocation.0 gave $got, the engine set $set_value" >&2
    status=1
  else
    echo "snmpget confirms sysLocation.0 = $got"
  fi
elif [ $status = 0 ] && [ $# = 0 ]; then
  echo "the set test did not run" >&2
  status=1
fi
exit $status
