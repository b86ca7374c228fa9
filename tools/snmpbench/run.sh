#!/usr/bin/env bash
# Runs the SNMP benchmarks by hand and prints their figures:
#  1. the codec: encode a 32-name GetRequest plus decode its response, per second, ours (under
#     Wine) and net-snmp's library (native, built here against libsnmp-dev), with the ratio;
#  2. the engine: CPU time per 100 ms tick while polling 200 agents on 127.0.0.10-209 with 100
#     variables each at 1 s intervals (the project's agent serves them).
# BUILD_DIR is the build folder of tools/test.sh (default build/); SECONDS_EACH the run time.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BUILD_DIR:-$root/build}/x64
bench=$build/bin/kestro_snmp_bench.exe
seconds=${SECONDS_EACH:-5}
devices=${DEVICES:-200}
vars=${VARS:-100}
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "build first: tools/test.sh" >&2; exit 1; }
work=$(mktemp -d)
agent_pid=""
# Under set -e a failing command would end the trap early: the wait for the killed agent
# reports its signal, and the temporary folder must still go.
cleanup() {
  if [ -n "$agent_pid" ]; then
    kill "$agent_pid" 2>/dev/null || true
    wait "$agent_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# One response to 32 names of the interface table: counters, texts and integers.
PYTHONPATH="$root/tools/snmpagent" python3 - "$work/response.hex" <<'PY'
import sys
from snmpagent import ber_int, tlv, oid_octets, response, encode_value
binds = []
for i in range(1, 33):
    name = "1.3.6.1.2.1.2.2.1.10.%d" % i
    kind, value = [("counter", str(123456789 * i % 4294967296)), ("str", "port %d uplink" % i),
                   ("int", str(i * 1000)), ("gauge", "100000000")][i % 4]
    binds.append((name, encode_value(kind, value)))
open(sys.argv[1], "w").write(response(b"public", 123456, 0, 0, binds).hex())
PY

ours=$("$build/wine-run" "$bench" codec "Z:$work/response.hex" "$seconds")
echo "$ours"
if [ -f /usr/include/net-snmp/net-snmp-includes.h ]; then
  cc -O2 -o "$work/netsnmpbench" "$root/tools/snmpbench/netsnmpbench.c" -lnetsnmp
  mkdir -p "$work/mibs"
  theirs=$(MIBS="" MIBDIRS="$work/mibs" "$work/netsnmpbench" "$work/response.hex" "$seconds")
  echo "$theirs"
  a=$(echo "$ours" | awk '{print $3}')
  b=$(echo "$theirs" | awk '{print $3}')
  awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio kestro / net-snmp: %.2f\n", a / b }'
else
  echo "net-snmp's library is not installed (apt-get install libsnmp-dev): no comparison"
fi

# The engine's tests use some of these addresses: wait for a running peer test to end.
exec 9>/tmp/kestro-snmp-peers.lock
flock -w 800 9
python3 "$root/tools/snmpagent/snmpagent.py" --range "10-$((9 + devices))" --nolog \
  --control 127.0.0.1:16180 --lifetime $((seconds + 60)) &
agent_pid=$!
sleep 1
"$build/wine-run" "$bench" engine 10 "$devices" "$vars" "$seconds"
