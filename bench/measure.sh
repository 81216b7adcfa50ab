#!/usr/bin/env bash
# Measures zelvan side by side with a bare Xlib loop of the same requests (raw_loop) and
# with peer programs, in one run, and prints a table with ratios. Each part of it is a
# section of its own in bench/sections, run in the order of the files' names, each on
# servers of its own (bench/lib.sh tells how a section is written):
#   10-cpu      client and X server CPU and the client's wake-ups at the default delay:
#               zelvan, zelvan with its window unmapped (as iconified), zelvan with
#               lowPower, raw_loop, oneko, xpenguins and xlogo, and an Xvfb alone; then
#               the peak resident size (VmHWM) of zelvan against xlogo;
#   20-startup  start-up from exec to a mapped top-level window, zelvan against xlogo
#               (median);
#   30-rate     figures per second at -delay 0, zelvan against raw_loop, the two taking
#               turns in slices of 100 ms over the same interval;
#   40-root     root mode at the default delay and with lowPower, on the root without a
#               compositor and in its own window under picom: client, X server and
#               compositor CPU;
#   50-stack    following the stack: zelvan's own window alone and with a window dragged
#               over it 60 times a second, and root mode under a window over the whole
#               screen, bare and under picom: client CPU and wake-ups;
#   60-sway     on a headless sway beside swaybg showing a still wallpaper: zelvan's CPU,
#               sway's, Xwayland's and zelvan's wake-ups at the default delay, in root mode
#               (layer surfaces) and in its own window through Xwayland, against sway and
#               swaybg alone;
#   70-hardening  Debian's hardening flags, with and without: start-up and peak size
#               (bench/hardening.sh);
#   75-wayland-memory  root mode's resident size beside swaybg at 3840x2160 and scale 2,
#               sway's CPU per figure, and the own window's size there, tiled beside small
#               (bench/wayland_memory.sh);
#   80-busy-desktop  a busy desktop beside xcompmgr: restacks, new windows, shapes and
#               opacities (bench/sight.sh);
#   85-root-flood  root mode beside hundreds of windows mapped at once, then flooded: CPU,
#               the longest wait between figures, and the time a SIGTERM takes to end it
#               (bench/root_flood.sh);
#   90-profile  with -p, both -delay 0 loops under callgrind (instructions per figure).
# Usage: bench/measure.sh [-L] [-b BUILD_DIR] [-w SECONDS] [-u SECONDS] [-r SECONDS]
#                         [-s RUNS] [-c SECONDS] [-p]
#   -b  build directory (default build)
#   -w  CPU window in seconds (default 30)
#   -u  start-up seconds left out before the CPU window (default 5)
#   -r  seconds of the figure-rate turns, shared by the two programs (default 60, at least 2)
#   -s  start-up runs per program (default 7)
#   -c  root mode's CPU window in seconds (default 20)
#   -L  longer windows (-w 120 -r 240 -s 15); options after it override it
#   -p  callgrind profile of zelvan's and raw_loop's -delay 0 loops (adds about 45 s)
# The timed parts (start-up and figure rate) run at nice -20, so that other load on a shared
# machine disturbs them less. As root it installs what is missing (Debian 12). Everything
# it starts, it stops. The default run takes about three minutes, or four with -p.
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/lib.sh

build_dir=build
cpu_window=30
warm_up=5
rate_seconds=60
startup_runs=7
root_window=20
profile=0
# The sections read the options.
# shellcheck disable=SC2034
while getopts "Lb:w:u:r:s:c:ph" option; do
  case $option in
  L) cpu_window=120 rate_seconds=240 startup_runs=15 ;;
  b) build_dir=$OPTARG ;;
  w) cpu_window=$OPTARG ;;
  u) warm_up=$OPTARG ;;
  r) rate_seconds=$OPTARG ;;
  s) startup_runs=$OPTARG ;;
  c) root_window=$OPTARG ;;
  p) profile=1 ;;
  *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 0 ] || usage
for value in "$cpu_window" "$warm_up" "$rate_seconds" "$startup_runs" "$root_window"; do
  [[ $value =~ ^[0-9]+$ ]] || usage
done
# take_turns needs six blocks of a slice for each program.
if [ "$rate_seconds" -lt 2 ] || [ "$startup_runs" -lt 1 ] || [ "$cpu_window" -lt 1 ]; then usage; fi

# What the project itself needs to build and to build its benchmarks, and what the sections
# add: their peers, their tools and their targets.
bench_packages=("${build_packages[@]}" "${test_packages[@]}")
sections=()
for file in bench/sections/*.sh; do
  # shellcheck source=/dev/null  # each checked on its own
  . "$file"
  name=${file##*/}
  name=${name#*-}
  name=${name%.sh}
  name=${name//-/_}
  if ! declare -F "measure_$name" >/dev/null; then
    echo "measure: $file defines no measure_$name" >&2
    exit 1
  fi
  sections+=("$name")
done
install_missing_packages "${bench_packages[@]}"

begin_run
build_programs "${bench_targets[@]}"
# Each section's part of the table is kept until all have run, so that the table comes in
# one piece after the notes of progress.
for name in "${sections[@]}"; do
  "measure_$name" >"$work/table.$name"
done
for name in "${sections[@]}"; do
  cat "$work/table.$name"
done
