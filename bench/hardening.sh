#!/usr/bin/env bash
# What Debian's hardening flags cost: zelvan built with them (as the package is) and without
# them (-DZELVAN_HARDENING=OFF), both Release and stripped as the package strips, side by side
# in one run: start-up from exec to the MapNotify of its window (median of alternated runs,
# each on a fresh Xvfb) and peak resident size (VmHWM) after a few seconds at -delay 0, with
# the ratios hardened : plain. Called by bench/measure.sh; runs alone too.
# Usage: bench/hardening.sh [-b BUILD_DIR] [-s RUNS] [-m SECONDS]
#   -b  prefix of the two build directories (default build-bench: build-bench-hardened and
#       build-bench-plain)
#   -s  start-up runs per build (default 15)
#   -m  seconds each build runs before its peak resident size is read (default 3)
# The start-ups run at nice -20, as in bench/measure.sh. Everything it starts, it stops.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n '/^# Usage:/,/^# The start-ups/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

build_prefix="build-bench"
runs=15
memory_seconds=3
while getopts "b:s:m:h" option; do
  case $option in
  b) build_prefix=$OPTARG ;;
  s) runs=$OPTARG ;;
  m) memory_seconds=$OPTARG ;;
  *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 0 ] || usage
for value in "$runs" "$memory_seconds"; do
  [[ $value =~ ^[1-9][0-9]*$ ]] || usage
done

note() { echo "hardening: $*" >&2; }

. scripts/deps.sh
. scripts/xvfb.sh
install_missing_packages "${build_packages[@]}" dpkg-dev

work=$(mktemp -d)
started=()
cleanup() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do stop_started "${started[i]}"; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

builds=(hardened plain)
declare -A program
for build in "${builds[@]}"; do
  dir=$build_prefix-$build
  note "building $dir"
  hardening=ON
  [ "$build" = plain ] && hardening=OFF
  if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DZELVAN_HARDENING="$hardening" && cmake --build "$dir" -j "$(nproc)" --target zelvan map_watch; } \
    >"$work/build.$build.log" 2>&1; then
    cat "$work/build.$build.log" >&2
    exit 1
  fi
  # Stripped as the package is, beside its module, which it finds next to it.
  mkdir -p "$work/$build"
  for file in zelvan zelvan-wayland.so; do
    strip --remove-section=.comment --remove-section=.note -o "$work/$build/$file" "$dir/$file"
  done
  program[$build]=$work/$build/zelvan
done
map_watch=$build_prefix-hardened/bench/map_watch

declare -A startups peaks
note "start-up: $runs runs of each build, alternated, each on a fresh Xvfb"
for ((run = 0; run < runs; run++)); do
  for build in "${builds[@]}"; do
    start_private_xvfb "$work" 640x480x24 nice -n -20 || exit 1
    started+=("$xvfb_pid")
    micros=$(DISPLAY=$xvfb_display nice -n -20 "$map_watch" "${program[$build]}" 2>>"$work/startup.log") ||
      { cat "$work/startup.log" >&2; exit 1; }
    startups[$build]+="$micros "
    stop_started "$xvfb_pid"
  done
done

note "peak resident size: each build for $memory_seconds s at -delay 0"
for build in "${builds[@]}"; do
  start_private_xvfb "$work" 640x480x24 || exit 1
  started+=("$xvfb_pid")
  DISPLAY=$xvfb_display "${program[$build]}" -delay 0 </dev/null >"$work/run.$build.log" 2>&1 &
  pid=$!
  started+=("$pid")
  sleep "$memory_seconds"
  peaks[$build]=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  stop_started "$pid"
  stop_started "$xvfb_pid"
done

calc() { awk "BEGIN { $1 }"; }
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { calc "printf \"%.3f\", $1 / $2"; }

echo
echo "Debian's hardening flags: the program built with them and without (Release, stripped)"
printf '  %-22s %14s %12s %12s\n' build "start-up (ms)" "peak (KiB)" "size (B)"
declare -A median_of
for build in "${builds[@]}"; do
  median_of[$build]=$(echo "${startups[$build]}" | median)
  printf '  %-22s %14s %12s %12s\n' "$build" "$(calc "printf \"%.2f\", ${median_of[$build]} / 1000")" \
    "${peaks[$build]}" "$(stat -c %s "${program[$build]}")"
done
printf '  %-22s %14s %12s %12s\n' "hardened : plain" \
  "$(ratio "${median_of[hardened]}" "${median_of[plain]}")" \
  "$(ratio "${peaks[hardened]}" "${peaks[plain]}")" \
  "$(ratio "$(stat -c %s "${program[hardened]}")" "$(stat -c %s "${program[plain]}")")"
echo "  goal start-up and peak within 1.05: start-up" \
  "$(calc "print (${median_of[hardened]} <= 1.05 * ${median_of[plain]}) ? \"yes\" : \"no\""), peak" \
  "$(calc "print (${peaks[hardened]} <= 1.05 * ${peaks[plain]}) ? \"yes\" : \"no\"")"
