#!/usr/bin/env bash
# Fuzzes the request front and the JSON body reader with libFuzzer (not part of CI).
#   bench/fuzz.sh [seconds]      default 600
# Builds build/fuzz with clang, libFuzzer, AddressSanitizer and UBSan. The whole
# host library is instrumented (coverage and sanitizers), not just the target.
# Needs a clang whose C++ library view has std::expected (clang 19 with
# libstdc++ 12: Debian's clang-19 and libclang-rt-19-dev).
# Prints the figures (executions, rate, coverage, crashes); a crash's input is
# kept under build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-600}

CXX=${FUZZ_CXX:-}
if [ -z "$CXX" ]; then
  for c in clang++-19 clang++-20 clang++-18 clang++; do
    if command -v "$c" > /dev/null; then CXX=$c; break; fi
  done
fi
if ! command -v "$CXX" > /dev/null; then
  echo "no clang++ found (apt-get install clang-19 libclang-rt-19-dev)" >&2
  exit 1
fi

# The preset instruments the host library (coverage and sanitizers).
cmake --preset fuzz -DCMAKE_CXX_COMPILER="$CXX" > /dev/null
cmake --build build/fuzz --target front_fuzz > /dev/null

CORPUS=build/fuzz/corpus/front
ART=build/fuzz/artifacts
mkdir -p "$CORPUS" "$ART"
LOG=build/fuzz/front_fuzz.log
set +e
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/fuzz/front_fuzz -dict=tests/fuzz/front.dict -max_total_time="$SECONDS_TO_RUN" \
  -max_len=8192 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$ART/" \
  "$CORPUS" tests/fuzz/front_seeds > "$LOG" 2>&1
rc=$?
set -e

stat() { grep -E "^stat::$1:" "$LOG" | awk '{print $2}' | tail -1; }
runs=$(stat number_of_executed_units)
secs=$(stat 'average_exec_per_sec')
cov=$(grep -oE 'cov: [0-9]+' "$LOG" | tail -1 | awk '{print $2}')
ft=$(grep -oE 'ft: [0-9]+' "$LOG" | tail -1 | awk '{print $2}')
crashes=$(ls "$ART" | grep -cE '^(crash|leak|timeout|oom)-' || true)
echo "front_fuzz_time $SECONDS_TO_RUN s"
echo "front_fuzz_executions ${runs:-0} runs"
echo "front_fuzz_rate ${secs:-0} runs/s"
echo "front_fuzz_coverage ${cov:-0} edges"
echo "front_fuzz_features ${ft:-0} features"
echo "front_fuzz_corpus $(ls "$CORPUS" | wc -l) inputs"
echo "front_fuzz_findings $crashes inputs"
if [ "$rc" -ne 0 ]; then
  echo "fuzzer stopped with code $rc; see $LOG" >&2
  grep -E 'ERROR|front_fuzz:|SUMMARY' "$LOG" | head -5 >&2
  exit 1
fi
