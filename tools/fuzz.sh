#!/usr/bin/env bash
# Builds the portable parsers natively with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (tests/fuzz/) and runs every harness for a bounded time on its
# seed corpus; exits non-zero on any finding (a crash, a sanitizer report or a failed check),
# whose input is written to <build>/fuzz/findings/.
#   tools/fuzz.sh [seconds per harness, default 20] [harness names...]
# FUZZ_JOBS harnesses run at once (default 4); FUZZ_CORPUS_DIR keeps the grown corpora (default
# <build>/fuzz/corpus, seeded from tests/fuzz/corpus/ and never written back there).
set -euo pipefail
OLVARN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$OLVARN_ROOT/tools/deps.sh"
olvarn_install_deps

seconds=${1:-20}
[ $# -gt 0 ] && shift
build=${BUILD_DIR:-$OLVARN_ROOT/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)/fuzz
jobs=${FUZZ_JOBS:-4}
corpora=${FUZZ_CORPUS_DIR:-$build/corpus}

start=$(date +%s)
cmake -S "$OLVARN_ROOT/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >"$build.build.log" 2>&1 ||
  { tail -50 "$build.build.log"; exit 1; }

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for h in "$OLVARN_ROOT"/tests/fuzz/harness/*.cpp; do names+=("$(basename "$h" .cpp)"); done
fi

rm -rf "$build/logs"
mkdir -p "$build/findings" "$build/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=2:detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$OLVARN_ROOT/tests/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local name=$1 seeds="$OLVARN_ROOT/tests/fuzz/corpus/$1" dict="$OLVARN_ROOT/tests/fuzz/dict/$1.dict"
  local work="$corpora/$name" log="$build/logs/$name.log" args=()
  mkdir -p "$work"
  [ -f "$dict" ] && args+=("-dict=$dict")
  # Every reproducer and seed first, each on its own, then the bounded run.
  if ! "$build/fuzz_$name" "${args[@]}" -artifact_prefix="$build/findings/$name-" \
      "$seeds"/* >"$log" 2>&1; then
    echo "fuzz $name: a corpus input fails (log $log)"; return 1
  fi
  if ! "$build/fuzz_$name" "${args[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
      "$work" "$seeds" >"$log" 2>&1; then
    echo "fuzz $name: FINDING (log $log)"
    grep -E 'ERROR|check failed|runtime error|SUMMARY' "$log" | head -5
    ls "$build/findings/$name-"* 2>/dev/null | head -3
    return 1
  fi
  echo "fuzz $name: $(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$') inputs in ${seconds} s, $(grep -E 'DONE' "$log" | grep -oE 'cov: [0-9]+ ft: [0-9]+' | tail -1)"
}

status=0
for name in "${names[@]}"; do
  [ -x "$build/fuzz_$name" ] || { echo "fuzz $name: no such harness"; touch "$build/logs/$name.failed"; continue; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  { run_one "$name" || touch "$build/logs/$name.failed"; } &
done
wait
failed=$(find "$build/logs" -name "*.failed" | wc -l)
[ "$failed" -gt 0 ] && status=1
echo "fuzz took $(( $(date +%s) - start )) s"
echo "fuzz: $(( ${#names[@]} - failed )) passed, $failed failed"
exit $status
