#!/usr/bin/env bash
# Line and branch coverage that the fuzz corpora reach in the parsers' own sources: builds the
# harnesses with source-based coverage, runs each over its corpus (no fuzzing) and prints
# llvm-cov's report per harness.
#   tools/fuzzcov.sh [corpus root, default <build>/fuzz/corpus] [harness names...]
# Each harness's corpus is <root>/<name> together with its seeds in tests/fuzz/corpus/<name>.
set -euo pipefail
OLVARN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$OLVARN_ROOT/tools/deps.sh"
olvarn_install_deps

build=${BUILD_DIR:-$OLVARN_ROOT/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
root=${1:-$build/fuzz/corpus}
[ $# -gt 0 ] && shift
cov=$build/fuzzcov
cmake -S "$OLVARN_ROOT/tests/fuzz" -B "$cov" -DCMAKE_CXX_COMPILER=clang++ -DFUZZ_COVERAGE=ON \
  >"$cov.configure.log" 2>&1 || { cat "$cov.configure.log"; exit 1; }
cmake --build "$cov" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >"$cov.build.log" 2>&1 ||
  { tail -50 "$cov.build.log"; exit 1; }
profdata=$(command -v llvm-profdata || command -v llvm-profdata-14)
llvmcov=$(command -v llvm-cov || command -v llvm-cov-14)

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for h in "$OLVARN_ROOT"/tests/fuzz/harness/*_fuzz.cpp; do names+=("$(basename "$h" _fuzz.cpp)"); done
fi
# The product sources each harness is about.
declare -A sources=(
  [cfgtext]="brontav/model/cfgtext.cpp" [dsc]="brontav/model/dscreader.cpp brontav/model/dscitems.cpp"
  [lexer]="brontav/model/lexer.cpp" [wiz]="brontav/model/wizreader.cpp"
  [sysinfo]="brontav/device/sysinfo.cpp" [qvx]="brontav/device/qvx.cpp"
  [update]="brontav/device/fwupdate.cpp" [qvfheader]="brontav/model/cfgfile.cpp" [ber]="kestro/engine/berdecode.cpp kestro/engine/berencode.cpp kestro/engine/oid.cpp"
  [objtre]="kestro/engine/language.cpp kestro/engine/handlers.cpp" [expr]="kestro/engine/expr.cpp"
  [rules]="filterplugin/ruleparse.cpp filterplugin/rulewrite.cpp filterplugin/rulenorm.cpp"
  [brontavlist]="brontav/shell/persistfile.cpp" [kestrolist]="kestro/app/mondevlist.cpp"
  [accfile]="kestro/app/acctfile.cpp"
)
export ASAN_OPTIONS=detect_leaks=0
for name in "${names[@]}"; do
  dirs=("$OLVARN_ROOT/tests/fuzz/corpus/$name")
  [ -d "$root/$name" ] && dirs+=("$root/$name")
  rm -f "$cov/$name".prof*
  LLVM_PROFILE_FILE="$cov/$name.profraw" "$cov/fuzz_$name" -runs=0 "${dirs[@]}" >/dev/null 2>&1 || true
  "$profdata" merge -sparse "$cov/$name.profraw" -o "$cov/$name.profdata"
  files=()
  for s in ${sources[$name]:-}; do files+=("$OLVARN_ROOT/$s"); done
  echo "== $name"
  "$llvmcov" report "$cov/fuzz_$name" -instr-profile="$cov/$name.profdata" "${files[@]}" |
    awk 'NR == 1 || /\.cpp/ || /^TOTAL/' | sed 's|'"$OLVARN_ROOT"'/||'
done
