# Section of bench/measure.sh: root mode beside hundreds of windows mapped at once, then
# flooded: CPU, the longest wait between figures, and the time a SIGTERM takes to end it
# (bench/root_flood.sh).
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh
bench_targets+=(zelvan churn)

measure_root_flood() {
  note "root flood: root mode beside windows mapped at once, then flooded"
  echo
  bench/root_flood.sh -b "$build_dir" -z "$build_dir/zelvan"
}
