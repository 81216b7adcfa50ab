# Section of bench/measure.sh: a busy desktop beside xcompmgr (restacks, new windows, shapes,
# opacities): zelvan's CPU, wake-ups, figures and peak size (bench/sight.sh).
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh
bench_targets+=(zelvan churn count_clears)

measure_busy_desktop() {
  note "busy desktop: zelvan beside xcompmgr under floods of window changes"
  echo
  bench/sight.sh -b "$build_dir" -z "$build_dir/zelvan"
}
