# Section of bench/measure.sh: Debian's hardening flags, with and without, in builds of their
# own: start-up and peak size (bench/hardening.sh).
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh

measure_hardening() {
  note "hardening: start-up and peak size with and without Debian's flags"
  echo
  bench/hardening.sh -s "$startup_runs" -b "$build_dir-bench"
}
