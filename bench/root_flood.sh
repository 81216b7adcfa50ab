#!/usr/bin/env bash
# Root mode beside a desktop that maps many windows at once and then changes them flat out,
# each case on a private Xvfb of its own with a wallpaper set by hsetroot and zelvan -root
# -delay 1, its figures counted by count_clears:
#   zelvan's CPU during the flood, its figures against the flood's seconds, the longest wait
#   between two figures, the time from a SIGTERM sent during the flood to its end, how it
#   ended, and whether the root shows the wallpaper again afterwards.
# Usage: bench/root_flood.sh [-b BUILD_DIR] [-z ZELVAN] [-f SECONDS]
#   -b  build directory with zelvan, tests/churn and bench/libcount_clears.so (default build)
#   -z  the zelvan binary to measure (default BUILD_DIR/zelvan)
#   -f  seconds of each flood before the SIGTERM (default 8)
# bench/measure.sh runs it (section 85-root-flood). Everything it starts, it stops.
set -euo pipefail
cd "$(dirname "$0")/.."
# The helpers it shares with bench/measure.sh.
. bench/lib.sh

build_dir=build zelvan='' flood=8
while getopts b:z:f: option; do
  case $option in
  b) build_dir=$OPTARG ;;
  z) zelvan=$OPTARG ;;
  f) flood=$OPTARG ;;
  *) usage ;;
  esac
done
program_paths "$build_dir"
begin_run

# The root's pixels, without the header or the padding byte of each, which xwd leaves as the
# server sent it.
root_sum() {
  DISPLAY=$server_display xwd -root -silent | perl -e 'local $/; my $d = <STDIN>;
    my $p = substr($d, unpack("N", $d) + 12 * unpack("N", substr($d, 76, 4)));
    $p =~ s/(...)./$1/gs; print $p' | md5sum | cut -d' ' -f1
}

printf '%-40s %9s %10s %12s %10s %9s %10s\n' case "zelvan %" figures "longest ms" "TERM ms" "ended by" wallpaper

# Each case: the name, then churn's kind, rate and number of windows.
run_case() {
  local name=$1 kind=$2 rate=$3 count=$4
  # A private Xvfb keeps the wallpaper while no client is connected.
  start_server 1024x768x24
  DISPLAY=$server_display hsetroot -solid '#336699' >/dev/null 2>&1
  local before
  before=$(root_sum)
  start_client "$server_display" "$work/$kind.log" LD_PRELOAD="$counter_lib" \
    ZELVAN_CLEAR_COUNTER="$work/$kind.count" "$zelvan" -root -delay 1
  local client=$client_pid
  pause 2
  # Its windows mapped at once, then changed for longer than is measured.
  start_client "$server_display" /dev/null "$churn" "$kind" $((flood + 10)) "$rate" "$count"
  local helper=$client_pid
  local f0 t0 last longest=0 f t
  watch client "$client" zelvan "$work/$kind.log"
  sample_begin
  f0=$(read_count "$work/$kind.count") t0=$(now_ns)
  last=$t0 f=$f0
  local end=$((t0 + flood * 1000000000))
  while t=$(now_ns) && [ "$t" -lt "$end" ]; do
    if [ "$(read_count "$work/$kind.count")" -gt "$f" ]; then
      f=$(read_count "$work/$kind.count")
      [ $((t - last)) -gt "$longest" ] && longest=$((t - last))
      last=$t
    fi
    pause 0.01
  done
  [ $((t - last)) -gt "$longest" ] && longest=$((t - last))
  sample_end
  # SIGTERM in the middle of the flood.
  kill -TERM "$client"
  local sent term_ms
  sent=$(now_ns)
  while ! ended "$client"; do sleep 0.002; done
  term_ms=$((($(now_ns) - sent) / 1000000))
  local status=0
  wait "$client" || status=$?
  forget "$client"
  stop "$helper"
  local how="status $status" back=no
  [ "$status" -gt 128 ] && how=$(kill -l $((status - 128)))
  [ "$(root_sum)" = "$before" ] && back=yes
  awk -v c="${cpu_used[client]}" -v t="$window_ns" -v n=$((f - f0)) -v s="$flood" \
    -v l=$((longest / 1000000)) -v m="$term_ms" -v h="$how" -v b="$back" -v k="$name" \
    'BEGIN { printf "%-40s %9.1f %4d in %-3d %12d %10d %9s %10s\n", k, 100 * c / t, n, s, l, m, h, b }'
  stop_all
}

run_case "a quiet desktop (10 restacks/s)" restack 10 1
run_case "200 mapped at once, then still" restack 1 200
run_case "2,000 mapped at once, then still" restack 1 2000
run_case "200 mapped at once, then restacked" restack 0 200
run_case "1,000 mapped at once, then restacked" restack 0 1000
run_case "200, then made/mapped/destroyed" create 0 200
note "figures every second (longest wait near 1000 ms), an end by TERM well within" \
  "700 ms and the wallpaper back are the goals"
