#!/usr/bin/env bash
# TFTP throughput on loopback against tftp-hpa's in.tftpd, block size 512, a 4 MB file:
# this system's client and a bare lock-step UDP loop (both in tftp_bench.exe under Wine), and
# tftp-hpa's own tftp client. Prints the three throughputs and the ratios.
# Usage: BUILD_DIR=/work/main/build-dev run_tftp_bench.sh [rounds]
set -eu
build=${BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)/build}
rounds=${1:-3}
work=$(mktemp -d /tmp/olvarn-bench.XXXXXX)
tftpd=""
cleanup() {
  [ -n "$tftpd" ] && kill "$tftpd" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root"
chmod 777 "$work/root"
head -c $((4 * 1024 * 1024)) /dev/urandom >"$work/root/bench.bin"
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/sbin/in.tftpd -L -a "127.0.0.3:$port" -s "$work/root" -c -u root -p </dev/null &
tftpd=$!
sleep 0.5

export WINEPREFIX="$build/x64/wineprefix"
out=$("$build/x64/wine-run" "$build/x64/tests/tftp_bench.exe" 127.0.0.3 "$port" bench.bin \
  "Z:$work/root/bench.bin" "$rounds")
echo "$out"

# tftp-hpa's client: block size 512 (it asks for no option), the same rounds.
cd "$work"
start=$(date +%s.%N)
for _ in $(seq "$rounds"); do tftp -m binary 127.0.0.3 "$port" -c get bench.bin got.bin; done
mid=$(date +%s.%N)
for _ in $(seq "$rounds"); do tftp -m binary 127.0.0.3 "$port" -c put root/bench.bin up-hpa.bin; done
end=$(date +%s.%N)
cmp -s got.bin root/bench.bin || { echo "tftp-hpa download differs" >&2; exit 1; }
python3 - "$out" "$rounds" "$start" "$mid" "$end" <<'PY'
import re, sys
out, rounds, start, mid, end = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:])
mb = 4.0 * rounds
hpa_down, hpa_up = mb / (mid - start), mb / (end - mid)
(cd, cu), (bd, bu) = [tuple(map(float, re.findall(r"([\d.]+) MB/s", line)))
                      for line in out.splitlines()[:2]]
print("tftp-hpa download %.2f MB/s upload %.2f MB/s" % (hpa_down, hpa_up))
print("client / bare loop: download %.2f upload %.2f" % (cd / bd, cu / bu))
print("client / tftp-hpa:  download %.2f upload %.2f" % (cd / hpa_down, cu / hpa_up))
PY
