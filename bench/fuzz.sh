#!/usr/bin/env bash
# Fuzzes with libFuzzer (not part of CI): the request front and the JSON body reader
# (front_fuzz), and the PDF packer (pdf_fuzz).
#   bench/fuzz.sh [seconds] [target...]    default 600 seconds each, both targets
# Builds build/fuzz with clang, libFuzzer, AddressSanitizer and UBSan. The whole
# host library is instrumented (coverage and sanitizers), not just the target.
# Needs a clang whose C++ library view has std::expected (clang 19 with
# libstdc++ 12: Debian's clang-19 and libclang-rt-19-dev).
# Prints each target's figures (executions, rate, coverage, crashes); a crash's
# input is kept under build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-600}
shift || true
TARGETS=${*:-front_fuzz pdf_fuzz}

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

# The preset instruments the host's libraries (coverage and sanitizers).
cmake --preset fuzz -DCMAKE_CXX_COMPILER="$CXX" > /dev/null
# shellcheck disable=SC2086
cmake --build build/fuzz --target $TARGETS > /dev/null

ART=build/fuzz/artifacts
mkdir -p "$ART"
status=0
for target in $TARGETS; do
  name=${target%_fuzz}
  case $name in
    front) max_len=8192 ;;
    *) max_len=65536 ;;
  esac
  CORPUS=build/fuzz/corpus/$name
  mkdir -p "$CORPUS"
  LOG=build/fuzz/$target.log
  before=$(ls "$ART" | grep -cE '^(crash|leak|timeout|oom)-' || true)
  set +e
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build/fuzz/$target" -dict="tests/fuzz/$name.dict" -max_total_time="$SECONDS_TO_RUN" \
    -max_len=$max_len -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$ART/" \
    "$CORPUS" "tests/fuzz/${name}_seeds" > "$LOG" 2>&1
  rc=$?
  set -e

  stat() { grep -E "^stat::$1:" "$LOG" | awk '{print $2}' | tail -1; }
  runs=$(stat number_of_executed_units)
  secs=$(stat 'average_exec_per_sec')
  cov=$(grep -oE 'cov: [0-9]+' "$LOG" | tail -1 | awk '{print $2}')
  ft=$(grep -oE 'ft: [0-9]+' "$LOG" | tail -1 | awk '{print $2}')
  after=$(ls "$ART" | grep -cE '^(crash|leak|timeout|oom)-' || true)
  echo "${target}_time $SECONDS_TO_RUN s"
  echo "${target}_executions ${runs:-0} runs"
  echo "${target}_rate ${secs:-0} runs/s"
  echo "${target}_coverage ${cov:-0} edges"
  echo "${target}_features ${ft:-0} features"
  echo "${target}_corpus $(ls "$CORPUS" | wc -l) inputs"
  echo "${target}_findings $((after - before)) inputs"
  if [ "$rc" -ne 0 ]; then
    echo "$target stopped with code $rc; see $LOG" >&2
    grep -E "ERROR|$target:|SUMMARY" "$LOG" | head -5 >&2
    status=1
  fi
done
exit $status
