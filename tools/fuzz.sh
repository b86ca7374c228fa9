#!/usr/bin/env bash
# Builds the portable parsers natively with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (tests/fuzz/) and runs every harness for a bounded time on its
# seed corpus; exits non-zero on any finding (a crash, a sanitizer report or a failed check),
# whose input is written to <build>/fuzz/findings/.
#   tools/fuzz.sh [seconds per harness, default 20] [harness names...]
#   tools/fuzz.sh --long SECONDS [harness names...]
# FUZZ_JOBS harnesses run at once (default 4); FUZZ_CORPUS_DIR keeps the grown corpora (default
# <build>/fuzz/corpus, seeded from tests/fuzz/corpus/ and never written back there).
# --long is the campaign by hand: each harness in libFuzzer's fork mode with FUZZ_WORKERS
# processes (default the cores shared out among the FUZZ_JOBS harnesses), its corpus kept in
# FUZZ_CORPUS_DIR for the next campaign; at the end the inputs executed per harness across its
# workers, and the line and branch coverage of its sources (tools/fuzzcov.sh).
set -euo pipefail
OLVARN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$OLVARN_ROOT/tools/deps.sh"
olvarn_install_deps

long=0
if [ "${1:-}" = --long ]; then
  long=1
  shift
  [ $# -gt 0 ] || { echo "usage: tools/fuzz.sh --long SECONDS [harness...]" >&2; exit 2; }
fi
seconds=${1:-20}
[ $# -gt 0 ] && shift
build=${BUILD_DIR:-$OLVARN_ROOT/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)/fuzz
jobs=${FUZZ_JOBS:-4}
workers=${FUZZ_WORKERS:-$(( $(nproc) / jobs > 1 ? $(nproc) / jobs : 1 ))}
corpora=${FUZZ_CORPUS_DIR:-$build/corpus}

start=$(date +%s)
cmake -S "$OLVARN_ROOT/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >"$build.build.log" 2>&1 ||
  { tail -50 "$build.build.log"; exit 1; }

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for h in "$OLVARN_ROOT"/tests/fuzz/harness/*_fuzz.cpp; do names+=("$(basename "$h" _fuzz.cpp)"); done
fi

# Only these harnesses' logs go: another run (a campaign) may be writing the others.
mkdir -p "$build/findings" "$build/logs"
for name in "${names[@]}"; do rm -f "$build/logs/$name.log" "$build/logs/$name.failed"; done
# A 32 MB quarantine still holds many inputs' freed memory (a use after free within an input is
# seen as before) and spares the slower harnesses the page faults of memory never reused
# (cfgtext, wiz: a quarter to a third of their time with the default 256 MB).
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=2:detect_leaks=1:quarantine_size_mb=32}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$OLVARN_ROOT/tests/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The longest input per harness: text parsers whose cost grows with the input get 4 KB (longer
# than any line they accept, many lines), the rest 8 KB.
max_len() {
  case $1 in
    cfgtext | dsc | wiz | objtre | lexer) echo 4096 ;;
    *) echo 8192 ;;
  esac
}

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
  local mode=(-print_final_stats=1)
  # Fork mode would pass over timeouts and memory exhaustion; here they are findings as before.
  [ "$long" = 1 ] && mode=(-fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
  # An input may take seconds with the sanitizers (a text naming row 65,536 of a table: about
  # 2 s) and five times that on a busy machine; a hang, which is what the limit is for, takes
  # minutes.
  if ! "$build/fuzz_$name" "${args[@]}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -max_len="$(max_len "$name")" "${mode[@]}" -artifact_prefix="$build/findings/$name-" \
      "$work" "$seeds" >"$log" 2>&1; then
    echo "fuzz $name: FINDING (log $log)"
    grep -aE 'ERROR|check failed|runtime error|SUMMARY' "$log" | head -5
    ls "$build/findings/$name-"* 2>/dev/null | head -3
    return 1
  fi
  local inputs
  if [ "$long" = 1 ]; then
    # Fork mode's status lines count the inputs of every worker: "#N: cov: ...".
    inputs=$(grep -aoE '^#[0-9]+: cov' "$log" | tail -1 | grep -oE '[0-9]+')
    echo "fuzz $name: ${inputs:-0} inputs in ${seconds} s with $workers workers, $(grep -aoE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -1)"
  else
    inputs=$(grep -aoE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$')
    echo "fuzz $name: $inputs inputs in ${seconds} s, $(grep -aE 'DONE' "$log" | grep -oE 'cov: [0-9]+ ft: [0-9]+' | tail -1)"
  fi
}

status=0
for name in "${names[@]}"; do
  [ -x "$build/fuzz_$name" ] || { echo "fuzz $name: no such harness"; touch "$build/logs/$name.failed"; continue; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  { run_one "$name" || touch "$build/logs/$name.failed"; } &
done
wait
failed=0
for name in "${names[@]}"; do
  if [ -e "$build/logs/$name.failed" ]; then failed=$((failed + 1)); fi
done
[ "$failed" -gt 0 ] && status=1
echo "fuzz took $(( $(date +%s) - start )) s"
echo "fuzz: $(( ${#names[@]} - failed )) passed, $failed failed"
if [ "$long" = 1 ]; then
  BUILD_DIR="$(dirname "$build")" bash "$OLVARN_ROOT/tools/fuzzcov.sh" "$corpora" "${names[@]}" || status=1
fi
exit $status
