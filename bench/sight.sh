#!/usr/bin/env bash
# What following the windows above costs on a busy desktop, beside the compositor that shows
# them (xcompmgr), each case on a private Xvfb of its own with zelvan in its own window at
# -delay 1 and its figures counted by count_clears:
#   1. 1,000 windows restacked 1,000 times a second: zelvan's CPU against xcompmgr's, its
#      wake-ups, and its figures against the seconds of the window;
#   2. flat-out floods of restacks, of windows made, mapped and destroyed, of shapes and of
#      opacities (200 windows, tests/churn): zelvan's CPU, wake-ups and peak resident growth,
#      and the time from the flood's end to its next figure.
# Usage: bench/sight.sh [-b BUILD_DIR] [-z ZELVAN] [-w SECONDS] [-f SECONDS]
#   -b  build directory with zelvan, tests/churn and bench/libcount_clears.so (default build)
#   -z  the zelvan binary to measure (default BUILD_DIR/zelvan)
#   -w  seconds of the 1,000-a-second window (default 20)
#   -f  seconds of each flood (default 10)
# bench/measure.sh runs it (section 80-busy-desktop). Everything it starts, it stops.
set -euo pipefail
cd "$(dirname "$0")/.."
# The helpers it shares with bench/measure.sh.
. bench/lib.sh

build_dir=build zelvan='' window=20 flood=10
while getopts b:z:w:f: option; do
  case $option in
  b) build_dir=$OPTARG ;;
  z) zelvan=$OPTARG ;;
  w) window=$OPTARG ;;
  f) flood=$OPTARG ;;
  *) usage ;;
  esac
done
program_paths "$build_dir"
begin_run

# On a private Xvfb, xcompmgr, then zelvan with its figures counted into work/NAME.count; sets
# compositor and client.
start_desktop() {
  start_server 800x600x24
  start_client "$server_display" "$work/$1.xcompmgr.log" xcompmgr
  compositor=$client_pid
  pause 0.5
  start_client "$server_display" "$work/$1.log" LD_PRELOAD="$counter_lib" \
    ZELVAN_CLEAR_COUNTER="$work/$1.count" "$zelvan" -delay 1
  client=$client_pid
  pause 2
  watch client "$client" zelvan "$work/$1.log"
  watch compositor "$compositor"
}

printf '%-34s %10s %10s %9s %9s %12s %12s\n' case "zelvan %" "xcompmgr %" wakes/s figures "peak +kB" "next fig ms"

# --- 1: 1,000 restacks a second with 1,000 windows ----------------------------------------
start_desktop steady
start_client "$server_display" /dev/null "$churn" restack $((window + 4)) 1000 1000
pause 3
f0=$(read_count "$work/steady.count")
sample_window "$window"
f1=$(read_count "$work/steady.count")
awk -v c="${cpu_used[client]}" -v x="${cpu_used[compositor]}" -v w="${wakes_used[client]}" \
  -v t="$window_ns" -v f=$((f1 - f0)) -v s="$window" \
  'BEGIN { printf "%-34s %10.2f %10.2f %9.0f %4d of %-3d %12s %12s\n",
    "1,000 restacks/s, 1,000 windows", 100 * c / t, 100 * x / t, w * 1e9 / t, f, s, "-", "-" }'
stop_all

# --- 2: floods ------------------------------------------------------------------------------
for kind in restack create shape opacity; do
  start_desktop "$kind"
  p0=$(read_size "$client" VmHWM)
  f0=$(read_count "$work/$kind.count")
  sample_begin
  run_client "$server_display" /dev/null "$churn" "$kind" "$flood"
  t1=$(now_ns)
  sample_end
  f1=$(read_count "$work/$kind.count")
  # The first figure after the flood, looked for every 10 ms for up to 5 s.
  next=-1
  for _ in $(seq 500); do
    if [ "$(read_count "$work/$kind.count")" -gt "$f1" ]; then
      next=$((($(now_ns) - t1) / 1000000))
      break
    fi
    pause 0.01
  done
  p1=$(read_size "$client" VmHWM)
  awk -v c="${cpu_used[client]}" -v x="${cpu_used[compositor]}" -v w="${wakes_used[client]}" \
    -v t="$window_ns" -v f=$((f1 - f0)) -v s="$flood" -v k="$kind" -v p=$((p1 - p0)) -v n="$next" \
    'BEGIN { printf "%-34s %10.2f %10.2f %9.0f %4d in %-3d %12d %12d\n",
      "flood of " k " (flat out)", 100 * c / t, 100 * x / t, w * 1e9 / t, f, s, p, n }'
  stop_all
done
note "peak resident growth within 12 MB (12288 kB) and the next figure within 1000 ms are the goals"
