#!/usr/bin/env bash
# Builds the suite for x86-64 and starts the configuration program under Wine.
#
#   bash tools/run.sh [program arguments]         (for example /lang:ger)
#     starts brontav.exe inside a network namespace of its own with three simulated routers
#     (tools/devsim, profiles in tools/devsim/profiles.py) on 10.77.0.2-10.77.0.4 and the
#     description and wizard set of brontav/data: nothing is sent outside the namespace. The program runs
#     from build/x64/demo (its settings file brontav.ini stays there between runs).
#   bash tools/run.sh --host [program arguments]
#     starts brontav.exe from build/x64/bin on the host's own network, for real devices (its
#     start-up search broadcasts on the host's networks).
#
# JOBS limits the parallel build (default: every processor).
# The namespace is made with "ip netns" when run as root, else with "unshare -rn" where user
# namespaces are allowed. The simulated devices' password: none for Office and Warehouse,
# "olvarn" for Gateway.
set -euo pipefail
OLVARN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The part that runs inside the namespace: addresses, simulator, program. Arguments: the
# program folder, the Wine wrapper, the prefix, then the program's arguments.
if [ "${1:-}" = "--inside-namespace" ]; then
  shift
  demo=$1 winerun=$2 prefix=$3
  shift 3
  ip link set lo up
  for a in 10.77.0.1 10.77.0.2 10.77.0.3 10.77.0.4; do ip addr add "$a/32" dev lo; done
  # The search broadcasts to 255.255.255.255: loopback carries it to the simulator.
  ip route add 255.255.255.255/32 dev lo
  state=$(mktemp -d /tmp/olvarn-run.XXXXXX)
  python3 "$OLVARN_ROOT/tools/devsim/devsim.py" --addr 10.77.0.2 --profile r200 \
    --device 10.77.0.3,r200,Warehouse --device 10.77.0.4,r310,Gateway --port 69 \
    --control-port 6970 --state "$state/devices" --run-time 86400 --ready "$state/ready" \
    </dev/null >"$state/devsim.out" 2>&1 &
  sim=$!
  cleanup() {
    kill "$sim" 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    wait 2>/dev/null || true
    rm -rf "$state"
  }
  trap cleanup EXIT
  for _ in $(seq 100); do [ -s "$state/ready" ] && break; sleep 0.1; done
  if [ ! -s "$state/ready" ]; then
    echo "the device simulator did not start:" >&2
    cat "$state/devsim.out" >&2
    exit 1
  fi
  echo "simulated devices: 10.77.0.2 Office, 10.77.0.3 Warehouse (no password)," \
       "10.77.0.4 Gateway (password olvarn)"
  # The prefix's wineserver must live in this namespace: it owns the program's sockets.
  WINEPREFIX="$prefix" "$winerun" wineboot </dev/null >/dev/null 2>&1 || true
  status=0
  WINEPREFIX="$prefix" "$winerun" "$demo/brontav.exe" "$@" || status=$?
  exit $status
fi

host=0
if [ "${1:-}" = "--host" ]; then
  host=1
  shift
fi

. "$OLVARN_ROOT/tools/deps.sh"
olvarn_install_deps
build=${BUILD_DIR:-$OLVARN_ROOT/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
olvarn_configure "$build/x64" x86_64-w64-mingw32 -DBUILD_TESTING=OFF
cmake --build "$build/x64" -j "${JOBS:-$(nproc)}"
bin="$build/x64/bin"
if [ -z "${DISPLAY:-}" ]; then
  echo "DISPLAY is not set: start it from a desktop session, or under a virtual display with" >&2
  echo "  xvfb-run -a bash tools/run.sh" >&2
  exit 1
fi
if [ $host = 1 ]; then
  exec "$build/x64/wine-run" "$bin/brontav.exe" "$@"
fi

case "$DISPLAY" in
  :*|unix:*) ;;
  *) echo "DISPLAY=$DISPLAY is reached over the network, which the namespace does not have;" \
          "use a local display, or --host" >&2
     exit 1 ;;
esac
# The program folder of the namespace run: the program, its plug-in, the monitor and the
# description and wizard set; its own settings file stays there.
demo="$build/x64/demo"
mkdir -p "$demo"
cp -f "$bin/brontav.exe" "$bin"/*.dsc "$bin"/*.wiz "$demo/"
for extra in brontav.dll kestro.exe; do
  [ -f "$bin/$extra" ] && cp -f "$bin/$extra" "$demo/"
done
prefix="$build/x64/demo-prefix"
mkdir -p "$prefix"

if [ "$(id -u)" -eq 0 ]; then
  ns=olvarn-run-$$
  ip netns add "$ns"
  trap 'ip netns del "$ns" 2>/dev/null || true' EXIT
  status=0
  ip netns exec "$ns" bash "$0" --inside-namespace "$demo" "$build/x64/wine-run" "$prefix" \
    "$@" || status=$?
  exit $status
fi
if ! unshare -rn true 2>/dev/null; then
  echo "cannot make a network namespace: run as root (ip netns), allow user namespaces" \
       "(unshare -rn), or start on the host's network with: bash tools/run.sh --host" >&2
  exit 1
fi
exec unshare -rn bash "$0" --inside-namespace "$demo" "$build/x64/wine-run" "$prefix" "$@"
