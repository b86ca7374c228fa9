# Sourced by the build and test scripts: installs the Debian packages that the build and the
# tests need, when one is missing. Tests' peers (snmpd, in.tftpd, socat, gcab, a CUPS server with
# cups-pdf) are listed here too, and clang with its libFuzzer and sanitizer runtimes for the
# native fuzz stage (tools/fuzz.sh).
OLVARN_PACKAGES=(
  cmake make python3 iproute2
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  wine64 fonts-wine xvfb xauth x11-apps imagemagick googletest
  snmpd snmp tftpd-hpa tftp-hpa socat gcab
  clang libclang-rt-dev
  cups-daemon cups-client printer-driver-cups-pdf poppler-utils
)

olvarn_install_deps() {
  local missing=() p
  for p in "${OLVARN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Tests start their own snmpd and in.tftpd on loopback addresses and ports of their own, so
  # the packages' system services, where they start, do not get in their way.
  if ! $sudo apt-get install -y "${missing[@]}" </dev/null; then
    $sudo apt-get update </dev/null
    $sudo apt-get install -y "${missing[@]}" </dev/null
  fi
}

# olvarn_configure BUILD_DIR TOOLCHAIN [cmake args...]
olvarn_configure() {
  local dir=$1 tc=$2
  shift 2
  cmake -S "$OLVARN_ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$OLVARN_ROOT/cmake/toolchain-$tc.cmake" \
    -DCMAKE_BUILD_TYPE=Release "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
}
