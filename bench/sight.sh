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
# bench/measure.sh runs it as its last section. Everything it starts, it stops.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build zelvan='' window=20 flood=10
while getopts b:z:w:f: option; do
  case $option in
  b) build_dir=$OPTARG ;;
  z) zelvan=$OPTARG ;;
  w) window=$OPTARG ;;
  f) flood=$OPTARG ;;
  *) exit 2 ;;
  esac
done
zelvan=${zelvan:-$build_dir/zelvan}
churn=$build_dir/tests/churn
counter_lib=$(realpath "$build_dir/bench/libcount_clears.so")
work=$(mktemp -d)
. scripts/xvfb.sh
started=()

cleanup() {
  local pid
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

note() { echo "sight: $*" >&2; }

# A private Xvfb on a display it picks itself (its own process, not whichever Xvfb started
# last on a shared machine); sets display and server_pid.
start_server() {
  start_private_xvfb "$work" 800x600x24 || exit 1
  server_pid=$xvfb_pid
  started+=("$server_pid")
  display=$xvfb_display
}

cpu_ns() {
  local file total=0 run rest
  for file in /proc/"$1"/task/*/schedstat; do
    read -r run rest <"$file" 2>/dev/null || continue
    total=$((total + run))
  done
  echo "$total"
}
wakes() { awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/status"; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
figures() { od -An -t u8 -N8 "$1" | tr -d ' '; }
now_ns() {
  local t=$EPOCHREALTIME
  echo $((${t/./} * 1000))
}

# xcompmgr, then zelvan with its figures counted into work/NAME.count; sets compositor and
# client.
start_desktop() {
  start_server
  DISPLAY=$display xcompmgr >"$work/$1.xcompmgr.log" 2>&1 &
  compositor=$!
  started+=("$compositor")
  sleep 0.5
  DISPLAY=$display LD_PRELOAD=$counter_lib ZELVAN_CLEAR_COUNTER=$work/$1.count \
    "$zelvan" -delay 1 >"$work/$1.log" 2>&1 &
  client=$!
  started+=("$client")
  sleep 2
}

printf '%-34s %10s %10s %9s %9s %12s %12s\n' case "zelvan %" "xcompmgr %" wakes/s figures "peak +kB" "next fig ms"

# --- 1: 1,000 restacks a second with 1,000 windows ----------------------------------------
start_desktop steady
DISPLAY=$display "$churn" restack $((window + 4)) 1000 1000 >/dev/null 2>&1 &
helper=$!
started+=("$helper")
sleep 3
c0=$(cpu_ns "$client") x0=$(cpu_ns "$compositor") w0=$(wakes "$client") f0=$(figures "$work/steady.count")
t0=$(now_ns)
sleep "$window"
t1=$(now_ns)
c1=$(cpu_ns "$client") x1=$(cpu_ns "$compositor") w1=$(wakes "$client") f1=$(figures "$work/steady.count")
awk -v c=$((c1 - c0)) -v x=$((x1 - x0)) -v w=$((w1 - w0)) -v t=$((t1 - t0)) -v f=$((f1 - f0)) \
  -v s="$window" 'BEGIN { printf "%-34s %10.2f %10.2f %9.0f %4d of %-3d %12s %12s\n",
    "1,000 restacks/s, 1,000 windows", 100 * c / t, 100 * x / t, w * 1e9 / t, f, s, "-", "-" }'
kill "$helper" "$client" "$compositor" "$server_pid" 2>/dev/null || true

# --- 2: floods ------------------------------------------------------------------------------
for kind in restack create shape opacity; do
  start_desktop "$kind"
  p0=$(peak_kb "$client") c0=$(cpu_ns "$client") x0=$(cpu_ns "$compositor") w0=$(wakes "$client")
  f0=$(figures "$work/$kind.count")
  t0=$(now_ns)
  DISPLAY=$display "$churn" "$kind" "$flood" >/dev/null 2>&1
  t1=$(now_ns)
  c1=$(cpu_ns "$client") x1=$(cpu_ns "$compositor") w1=$(wakes "$client")
  f1=$(figures "$work/$kind.count")
  # The first figure after the flood, looked for every 10 ms for up to 5 s.
  next=-1
  for _ in $(seq 500); do
    if [ "$(figures "$work/$kind.count")" -gt "$f1" ]; then
      next=$((($(now_ns) - t1) / 1000000))
      break
    fi
    sleep 0.01
  done
  p1=$(peak_kb "$client")
  awk -v c=$((c1 - c0)) -v x=$((x1 - x0)) -v w=$((w1 - w0)) -v t=$((t1 - t0)) -v f=$((f1 - f0)) \
    -v s="$flood" -v k="$kind" -v p=$((p1 - p0)) -v n="$next" \
    'BEGIN { printf "%-34s %10.2f %10.2f %9.0f %4d in %-3d %12d %12d\n",
      "flood of " k " (flat out)", 100 * c / t, 100 * x / t, w * 1e9 / t, f, s, p, n }'
  kill "$client" "$compositor" "$server_pid" 2>/dev/null || true
done
note "peak resident growth within 12 MB (12288 kB) and the next figure within 1000 ms are the goals"
