#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs every target for SECONDS (default 60) at the same time, each from its
# seed corpus in tests/fuzz/corpus/. New corpus entries go to build-fuzz/corpus/<target>/,
# crashing and hanging inputs to build-fuzz/findings/<target>/, logs to FUZZ_LOG_DIR
# (default build-fuzz/logs/). Copy a finding into tests/fuzz/regressions/<target>/ once it
# is fixed: the ordinary test run replays that folder.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
targets=(settings freetype_font png_writer text_conversion)
log_dir="${FUZZ_LOG_DIR:-build-fuzz/logs}"

GLYPHGRID_SETUP_FUZZ=1 bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -- -j2

mkdir -p "$log_dir"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  # One fork job per target, so that an input running longer than 10 s (a hang) or beyond the
  # memory limit is kept as a finding and the run goes on; a crash ends the target's run.
  ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" \
    nice -n 19 "build-fuzz/tests/fuzz/fuzz_$t" \
    "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t" \
    -fork=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t/" \
    >"$log_dir/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz_${targets[$i]}: found a problem, see $log_dir/${targets[$i]}.log" >&2
    status=1
  fi
done
# The last status line of a fork run: "#executions: cov: N ft: N corp: N exec/s N
# oom/timeout/crash: a/b/c time: Ns ...".
for t in "${targets[@]}"; do
  echo "fuzz_$t: $(grep -E '^#[0-9]+: cov:' "$log_dir/$t.log" | tail -1)"
  ls "build-fuzz/findings/$t"
done
exit $status
