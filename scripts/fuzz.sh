#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds the libFuzzer targets of fuzz/ with clang++
# in a build directory of their own and runs each for the given time from its seed corpus
# (fuzz/corpus/TARGET) and the inputs earlier runs kept, as many targets at once as cores;
# exits non-zero on any finding.
# Usage: scripts/fuzz.sh [seconds-per-target [target...]]   (default 60 s, every target)
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_JOBS (parallel fuzzing processes
# per target, default 1), FUZZ_ARGS (more libFuzzer arguments).
# Findings (the input, as crash-*, timeout-*, oom-* or leak-*) and each target's log go to
# FUZZ_BUILD_DIR/fuzz-runs/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing_packages "${build_packages[@]}" "${fuzz_packages[@]}"

seconds=${1:-60}
[ $# -gt 0 ] && shift
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [seconds-per-target [target...]]" >&2
  exit 2
fi
jobs=${FUZZ_JOBS:-1}
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZELVAN_FUZZ=ON -DBUILD_TESTING=OFF -DZELVAN_BENCHMARKS=OFF
cmake --build "$build_dir" -j "$(nproc)" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

# One target's run; its result line, or its failure with the end of its log, goes to
# $runs/report, and its status tells which.
fuzz_target() {
  local target=$1 runs=$build_dir/fuzz-runs/$1
  mkdir -p "$runs/corpus"
  rm -f "$runs"/crash-* "$runs"/timeout-* "$runs"/oom-* "$runs"/leak-* "$runs"/slow-unit-*
  # -close_fd_mask=2: the code under test writes its warnings to standard error; libFuzzer
  # and the targets' checks report on a copy of it. A unit running 25 s counts as a hang.
  local args=(-max_total_time="$seconds" -timeout=25 -close_fd_mask=2 -print_final_stats=1
    -artifact_prefix="$runs/")
  [ "$jobs" -gt 1 ] && args+=(-fork="$jobs")
  # shellcheck disable=SC2206 # FUZZ_ARGS is a list of words
  args+=(${FUZZ_ARGS:-})
  local corpora=("$runs/corpus")
  [ -d "fuzz/corpus/$target" ] && corpora+=("fuzz/corpus/$target")
  local status=0
  "$build_dir/fuzz/$target" "${args[@]}" "${corpora[@]}" >"$runs/log" 2>&1 </dev/null || status=$?
  # One process reports its final count; fork mode reports the total on its status lines.
  local executions findings
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/log" | tail -n 1)
  [ -n "$executions" ] || executions=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$runs/log" | tail -n 1)
  findings=$(find "$runs" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
    -o -name 'leak-*' \) | wc -l)
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    { echo "fuzz: $target FAILED (status $status, $findings finding(s)); $runs/log ends:"
      tail -n 40 "$runs/log"; } >"$runs/report"
    return 1
  fi
  echo "fuzz: $target ran ${executions:-?} inputs, no findings" >"$runs/report"
}

# The targets run side by side, one fuzzing process per core, so that the whole takes about
# the time of one target on a machine with as many cores as targets.
at_once=$(($(nproc) / jobs))
[ "$at_once" -ge 1 ] || at_once=1
pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do sleep 1; done
  echo "fuzz: $target for ${seconds} s" >&2
  fuzz_target "$target" &
  pids+=($!)
done
passed=0
failed=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  cat "$build_dir/fuzz-runs/${targets[$i]}/report" >&2
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
