#!/usr/bin/env bash
# Measures zelvan side by side with a bare Xlib loop of the same requests (raw_loop) and
# with peer programs, in one run, and prints a table with ratios:
#   1. client and X server CPU and the client's wake-ups at the default delay: zelvan, zelvan
#      with its window unmapped (as iconified), zelvan with lowPower, raw_loop, oneko,
#      xpenguins and xlogo, each on a 24-bit Xvfb of its own, and an Xvfb alone;
#   2. peak resident size (VmHWM) of zelvan against xlogo;
#   3. start-up from exec to a mapped top-level window, zelvan against xlogo (median);
#   4. figures per second at -delay 0, zelvan against raw_loop, the two taking turns in
#      slices of 100 ms over the same interval, each on an Xvfb of its own;
#   5. root mode at the default delay and with lowPower, on the root without a compositor
#      and in its own window under picom: client, X server and compositor CPU;
#   6. following the stack: zelvan's own window alone and with a window dragged over it 60
#      times a second, and root mode under a window over the whole screen, bare and under
#      picom: client CPU and wake-ups.
#   7. on a headless sway beside swaybg showing a still wallpaper: zelvan's CPU, sway's,
#      Xwayland's and zelvan's wake-ups at the default delay, in root mode (layer surfaces)
#      and in its own window through Xwayland, against sway and swaybg alone;
#   8. Debian's hardening flags, with and without: start-up and peak size (bench/hardening.sh);
#   9. root mode's resident size beside swaybg at 3840x2160 and scale 2, and sway's CPU per
#      figure (bench/wayland_memory.sh).
#  10. a busy desktop beside xcompmgr: restacks, new windows, shapes, opacities (bench/sight.sh).
#  11. root mode beside hundreds of windows mapped at once, then flooded: CPU, the longest wait
#      between figures, and the time a SIGTERM takes to end it (bench/root_flood.sh).
# With -p it also profiles both -delay 0 loops under callgrind (instructions per figure).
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

usage() {
  sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

build_dir=build
cpu_window=30
warm_up=5
rate_seconds=60
slice_ms=100
startup_runs=7
root_window=20
profile=0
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

note() { echo "measure: $*" >&2; }

. scripts/deps.sh
. scripts/xvfb.sh
# The peers (xlogo comes with x11-apps) and the profiler, beside what the project itself
# needs to build and to build its benchmarks.
install_missing_packages "${build_packages[@]}" "${test_packages[@]}" oneko xpenguins valgrind \
  picom xdotool

work=$(mktemp -d)
# Every process started here that is not yet reaped, so that only those are stopped.
started=()

forget() {
  local kept=() pid
  for pid in "${started[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  started=("${kept[@]}")
}

# A process that take_turns left stopped gets the signal only once it is continued.
stop() {
  kill "$1" 2>/dev/null || true
  kill -CONT "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  forget "$1"
}

cleanup() {
  local i
  # Clients were started after their servers: stop them first.
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null || true
    kill -CONT "${started[i]}" 2>/dev/null || true
  done
  for i in "${started[@]}"; do wait "$i" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits in the background, so that a signal to the script is acted on at once.
pause() {
  sleep "$1" &
  local pid=$!
  started+=("$pid")
  wait "$pid"
  forget "$pid"
}

note "building in $build_dir"
if ! { cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" &&
  cmake --build "$build_dir" -j "$(nproc)" --target zelvan raw_loop map_watch take_turns \
    count_clears drag_window churn; } \
  >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
zelvan=$build_dir/zelvan
raw_loop=$build_dir/bench/raw_loop
map_watch=$build_dir/bench/map_watch
take_turns=$build_dir/bench/take_turns
drag_window=$build_dir/bench/drag_window
counter_lib=$(realpath "$build_dir/bench/libcount_clears.so")
oneko=/usr/games/oneko

# Put in front of the servers and clients started; nice execs its command, as env does.
run_prefix=()

# Starts an Xvfb of its own on a display number it picks itself; sets server_pid and
# server_display.
start_server() {
  local status=0
  start_private_xvfb "$work" 640x480x24 "${run_prefix[@]}" || status=$?
  server_pid=$xvfb_pid
  started+=("$server_pid")
  [ "$status" -eq 0 ] || exit 1
  server_display=$xvfb_display
}

# Runs a command on a display in the background, its output into a log; sets client_pid.
# env execs the command, so client_pid is the program's own process.
# Usage: start_client DISPLAY LOG [NAME=VALUE...] COMMAND [ARGUMENTS...]
start_client() {
  local display=$1 log=$2
  shift 2
  "${run_prefix[@]}" env DISPLAY="$display" "$@" </dev/null >"$log" 2>&1 &
  client_pid=$!
  started+=("$client_pid")
}

# CPU time of a process so far in nanoseconds, all its threads (schedstat's first field;
# clock ticks would be far too coarse for idle clients); sets cpu_ns.
read_cpu() {
  local file total=0 run rest
  for file in /proc/"$1"/task/*/schedstat; do
    read -r run rest <"$file" 2>/dev/null || continue
    total=$((total + run))
  done
  cpu_ns=$total
}

now_ns() {
  local t=$EPOCHREALTIME
  echo $((${t/./} * 1000))
}

# Figures counted so far by the preloaded counter.
read_count() { od -An -t u8 -N8 "$1" | tr -d ' '; }

calc() { awk "BEGIN { $1 }"; }

# --- 1 and 2: CPU at the default delay and peak resident size ---------------------------
cpu_names=(zelvan hidden lowpower raw oneko xpenguins xlogo idle)
declare -A label=(
  [zelvan]="zelvan (default)"
  [hidden]="zelvan, its window unmapped"
  [lowpower]="zelvan -xrm '*lowPower: true'"
  [raw]="raw_loop (same requests)"
  [oneko]="oneko"
  [xpenguins]="xpenguins"
  [xlogo]="xlogo"
  [idle]="Xvfb alone (no client)"
)
declare -A server_of client_of display_of
note "CPU: starting ${#cpu_names[@]} Xvfb servers and their clients"
for name in "${cpu_names[@]}"; do
  start_server
  server_of[$name]=$server_pid
  display_of[$name]=$server_display
  log=$work/$name.log
  case $name in
  zelvan) start_client "$server_display" "$log" "$zelvan" ;;
  hidden) start_client "$server_display" "$log" "$zelvan" ;;
  lowpower) start_client "$server_display" "$log" "$zelvan" -xrm '*lowPower: true' ;;
  raw) start_client "$server_display" "$log" "$raw_loop" ;;
  oneko) start_client "$server_display" "$log" "$oneko" ;;
  xpenguins) start_client "$server_display" "$log" xpenguins ;;
  xlogo) start_client "$server_display" "$log" xlogo ;;
  idle) continue ;;
  esac
  client_of[$name]=$client_pid
done

# Unmapped by another client, as a window manager iconifies it.
DISPLAY=${display_of[hidden]} xdotool search --sync --onlyvisible --class Zelvan windowunmap >/dev/null
note "CPU: ${warm_up} s of start-up, then a window of ${cpu_window} s"
pause "$warm_up"
declare -A client_start server_start client_used server_used wakes_start wakes
for name in "${cpu_names[@]}"; do
  if [ -n "${client_of[$name]:-}" ]; then
    read_cpu "${client_of[$name]}"
    client_start[$name]=$cpu_ns
    wakes_start[$name]=$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/${client_of[$name]}/status")
  fi
  read_cpu "${server_of[$name]}"
  server_start[$name]=$cpu_ns
done
window_start=$(now_ns)
pause "$cpu_window"
window_end=$(now_ns)
for name in "${cpu_names[@]}"; do
  if [ -n "${client_of[$name]:-}" ]; then
    if ! kill -0 "${client_of[$name]}" 2>/dev/null; then
      note "${label[$name]} ended during the window:"
      cat "$work/$name.log" >&2
      exit 1
    fi
    read_cpu "${client_of[$name]}"
    client_used[$name]=$((cpu_ns - client_start[$name]))
    wakes[$name]=$(($(awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/${client_of[$name]}/status") - wakes_start[$name]))
  fi
  read_cpu "${server_of[$name]}"
  server_used[$name]=$((cpu_ns - server_start[$name]))
done
window_ns=$((window_end - window_start))

declare -A peak
for name in zelvan oneko xpenguins xlogo; do
  peak[$name]=$(awk '/^VmHWM:/ { print $2 }' "/proc/${client_of[$name]}/status")
done
running_seconds=$((warm_up + cpu_window))

for name in "${cpu_names[@]}"; do
  [ -z "${client_of[$name]:-}" ] || stop "${client_of[$name]}"
  stop "${server_of[$name]}"
done

# --- 3: start-up to a mapped window ------------------------------------------------------
declare -A startups
note "start-up: ${startup_runs} runs each of zelvan and xlogo, each on a fresh Xvfb"
run_prefix=(nice -n -20)
for ((run = 0; run < startup_runs; run++)); do
  for name in zelvan xlogo; do
    start_server
    if [ "$name" = zelvan ]; then command=("$zelvan"); else command=(xlogo); fi
    if ! micros=$(DISPLAY=$server_display "${run_prefix[@]}" "$map_watch" "${command[@]}" \
      2>>"$work/startup.log"); then
      cat "$work/startup.log" >&2
      exit 1
    fi
    startups[$name]+="$micros "
    stop "$server_pid"
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A startup_median
for name in zelvan xlogo; do
  startup_median[$name]=$(echo "${startups[$name]}" | median)
done

# --- 4: figure rate at -delay 0 -----------------------------------------------------------
# Both run at once, each on its own Xvfb, with its figures counted by the preloaded
# count_clears; take_turns lets one run at a time, in turns, so both meet the same load.
note "figure rate: zelvan and raw_loop at -delay 0, in turns of ${slice_ms} ms for ${rate_seconds} s"
declare -A rate_client_pid rate_server_pid
turn_arguments=()
for name in zelvan raw; do
  start_server
  rate_server_pid[$name]=$server_pid
  count_file=$work/count.$name
  if [ "$name" = zelvan ]; then program=$zelvan; else program=$raw_loop; fi
  start_client "$server_display" "$work/rate.$name.log" LD_PRELOAD="$counter_lib" \
    ZELVAN_CLEAR_COUNTER="$count_file" "$program" -delay 0
  rate_client_pid[$name]=$client_pid
  turn_arguments+=("$client_pid" "$count_file")
done
# Past the start-up: the counters exist and the loops run.
pause 1
declare -A rate_client rate_server
for name in zelvan raw; do
  if ! kill -0 "${rate_client_pid[$name]}" 2>/dev/null || [ ! -s "$work/count.$name" ]; then
    note "$name -delay 0 did not run:"
    cat "$work/rate.$name.log" >&2
    exit 1
  fi
  read_cpu "${rate_client_pid[$name]}"
  rate_client[$name]=$cpu_ns
  read_cpu "${rate_server_pid[$name]}"
  rate_server[$name]=$cpu_ns
done
"${run_prefix[@]}" "$take_turns" "$rate_seconds" "$slice_ms" "${turn_arguments[@]}" >"$work/turns" &
turns_pid=$!
started+=("$turns_pid")
wait "$turns_pid"
forget "$turns_pid"
for name in zelvan raw; do
  read_cpu "${rate_client_pid[$name]}"
  rate_client[$name]=$((cpu_ns - rate_client[$name]))
  read_cpu "${rate_server_pid[$name]}"
  rate_server[$name]=$((cpu_ns - rate_server[$name]))
  stop "${rate_client_pid[$name]}"
  stop "${rate_server_pid[$name]}"
done
run_prefix=()
# take_turns prints "block|total FIGURES SECONDS FIGURES SECONDS", zelvan first.
read -r _ figures_zelvan seconds_zelvan figures_raw seconds_raw < <(grep '^total' "$work/turns")
block_ratios=$(awk '/^block/ { printf "%.3f ", ($2 / $3) / ($4 / $5) }' "$work/turns")

# --- 5: root mode with and without a compositor --------------------------------------------
# On the root itself where nothing composites it, and in its own window under picom (xrender,
# no configuration: no shadows, no fading), where the compositor repaints what each figure
# changed. Each on an Xvfb of its own, all at once.
root_names=(bare bare_low picom picom_low)
declare -A root_label=(
  [bare]="-root, no compositor"
  [bare_low]="-root lowPower, no compositor"
  [picom]="-root under picom"
  [picom_low]="-root lowPower under picom"
)
declare -A root_server root_client root_compositor
note "root mode: 4 Xvfb servers, ${warm_up} s of start-up, then a window of ${root_window} s"
declare -A root_display
for name in "${root_names[@]}"; do
  start_server
  root_server[$name]=$server_pid
  root_display[$name]=$server_display
  if [[ $name == picom* ]]; then
    start_client "$server_display" "$work/$name.picom.log" picom --backend xrender \
      --config /dev/null
    root_compositor[$name]=$client_pid
  fi
done
# zelvan looks for a compositor when it starts: picom has taken its selection well within this.
pause 1
for name in "${root_names[@]}"; do
  low=()
  [[ $name == *_low ]] && low=(-xrm '*lowPower: true')
  start_client "${root_display[$name]}" "$work/$name.log" "$zelvan" -root "${low[@]}"
  root_client[$name]=$client_pid
done
pause "$warm_up"
declare -A root_used_client root_used_server root_used_compositor root_begin
for name in "${root_names[@]}"; do
  for part in client server compositor; do
    case $part in
    client) pid=${root_client[$name]} ;;
    server) pid=${root_server[$name]} ;;
    compositor) pid=${root_compositor[$name]:-} ;;
    esac
    [ -n "$pid" ] || continue
    read_cpu "$pid"
    root_begin[$name.$part]=$cpu_ns
  done
done
root_start=$(now_ns)
pause "$root_window"
root_ns=$(($(now_ns) - root_start))
for name in "${root_names[@]}"; do
  if ! kill -0 "${root_client[$name]}" 2>/dev/null; then
    note "${root_label[$name]} ended during the window:"
    cat "$work/$name.log" >&2
    exit 1
  fi
  read_cpu "${root_client[$name]}"
  root_used_client[$name]=$((cpu_ns - root_begin[$name.client]))
  read_cpu "${root_server[$name]}"
  root_used_server[$name]=$((cpu_ns - root_begin[$name.server]))
  if [ -n "${root_compositor[$name]:-}" ]; then
    read_cpu "${root_compositor[$name]}"
    root_used_compositor[$name]=$((cpu_ns - root_begin[$name.compositor]))
  fi
done
for name in "${root_names[@]}"; do
  stop "${root_client[$name]}"
  [ -z "${root_compositor[$name]:-}" ] || stop "${root_compositor[$name]}"
  stop "${root_server[$name]}"
done

# --- 6: following the stack ----------------------------------------------------------------
# zelvan follows the windows above it through the server's events; a window dragged over it
# sends some of them at every move. And covered wholly, it sleeps, also under a compositor.
stack_names=(alone dragged covered covered_picom)
declare -A stack_label=(
  [alone]="own window, nothing above"
  [dragged]="own window, a window dragged over"
  [covered]="-root under a full-screen window"
  [covered_picom]="-root under picom, covered"
)
declare -A stack_server stack_client stack_helper stack_picom
note "following the stack: 4 Xvfb servers, ${warm_up} s of start-up, then a window of ${root_window} s"
for name in "${stack_names[@]}"; do
  start_server
  stack_server[$name]=$server_pid
  if [ "$name" = covered_picom ]; then
    start_client "$server_display" "$work/stack.$name.picom.log" picom --backend xrender \
      --config /dev/null
    stack_picom[$name]=$client_pid
    pause 1
  fi
  case $name in
  alone | dragged) start_client "$server_display" "$work/stack.$name.log" "$zelvan" ;;
  *) start_client "$server_display" "$work/stack.$name.log" "$zelvan" -root ;;
  esac
  stack_client[$name]=$client_pid
  case $name in
  dragged) start_client "$server_display" "$work/stack.$name.drag.log" "$drag_window" 60 ;;
  covered*) start_client "$server_display" "$work/stack.$name.drag.log" "$drag_window" cover ;;
  *) continue ;;
  esac
  stack_helper[$name]=$client_pid
done
pause "$warm_up"
declare -A stack_cpu_begin stack_wakes_begin stack_cpu stack_wakes
for name in "${stack_names[@]}"; do
  read_cpu "${stack_client[$name]}"
  stack_cpu_begin[$name]=$cpu_ns
  stack_wakes_begin[$name]=$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/${stack_client[$name]}/status")
done
stack_start=$(now_ns)
pause "$root_window"
stack_ns=$(($(now_ns) - stack_start))
for name in "${stack_names[@]}"; do
  if ! kill -0 "${stack_client[$name]}" 2>/dev/null; then
    note "${stack_label[$name]} ended during the window:"
    cat "$work/stack.$name.log" >&2
    exit 1
  fi
  read_cpu "${stack_client[$name]}"
  stack_cpu[$name]=$((cpu_ns - stack_cpu_begin[$name]))
  stack_wakes[$name]=$(($(awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/${stack_client[$name]}/status") - stack_wakes_begin[$name]))
done
for name in "${stack_names[@]}"; do
  [ -z "${stack_helper[$name]:-}" ] || stop "${stack_helper[$name]}"
  stop "${stack_client[$name]}"
  [ -z "${stack_picom[$name]:-}" ] || stop "${stack_picom[$name]}"
  stop "${stack_server[$name]}"
done

# --- 7: on sway, root mode's layer surfaces and a window through Xwayland -----------------
# Each on a headless sway of its own, which runs as an unprivileged user (it refuses root)
# and shows its wallpaper with swaybg; its Xwayland lets root in, so that zelvan runs here.
sway_names=(alone layer window)
declare -A sway_label=(
  [alone]="sway and swaybg alone"
  [layer]="zelvan -root (layer surfaces)"
  [window]="zelvan, own window (Xwayland)"
)
as_sway_user() {
  local runtime=$1
  shift
  env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
    SWAYSOCK="$runtime/sway.sock" WAYLAND_DISPLAY=wayland-1 DISPLAY="${sway_x[$runtime]:-}" \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}
declare -A sway_pid sway_client sway_runtime sway_x sway_pid_of
# sway's user reaches its runtime folders through the work folder, which it may not read.
chmod 0711 "$work"
note "sway: ${#sway_names[@]} headless sways, ${warm_up} s of start-up, then a window of ${cpu_window} s"
for name in "${sway_names[@]}"; do
  runtime=$work/sway.$name
  mkdir -m 0700 "$runtime"
  printf 'output * mode 640x480\noutput * bg #204060 solid_color\n' >"$runtime/config"
  chown -R 65534:65534 "$runtime"
  sway_runtime[$name]=$runtime
  env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" SWAYSOCK="$runtime/sway.sock" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 \
    setpriv --reuid=65534 --regid=65534 --clear-groups sway -c "$runtime/config" \
    </dev/null >"$runtime/sway.log" 2>&1 &
  sway_pid[$name]=$!
  started+=("${sway_pid[$name]}")
done
for name in "${sway_names[@]}"; do
  runtime=${sway_runtime[$name]}
  for ((try = 0; try < 100; try++)); do
    [ -S "$runtime/sway.sock" ] && [ -S "$runtime/wayland-1" ] && break
    pause 0.1
  done
  as_sway_user "$runtime" swaymsg exec "echo \$DISPLAY >$runtime/display" >/dev/null
  for ((try = 0; try < 100; try++)); do
    [ -s "$runtime/display" ] && break
    pause 0.1
  done
  sway_x[$runtime]=$(cat "$runtime/display")
  if [ -z "${sway_x[$runtime]}" ] || ! as_sway_user "$runtime" xhost +si:localuser:root >/dev/null; then
    note "sway for ${sway_label[$name]} gave no Xwayland:"
    cat "$runtime/sway.log" >&2
    exit 1
  fi
  case $name in
  alone) continue ;;
  layer) arguments=(-root) ;;
  window) arguments=() ;;
  esac
  env -i PATH=/usr/bin:/bin DISPLAY="${sway_x[$runtime]}" WAYLAND_DISPLAY=wayland-1 \
    XDG_RUNTIME_DIR="$runtime" "$zelvan" "${arguments[@]}" </dev/null >"$work/sway.$name.log" 2>&1 &
  sway_client[$name]=$!
  started+=("${sway_client[$name]}")
done
pause "$warm_up"
# The process of that name that runs in the session of that runtime folder (sway's helpers
# are not its direct children), if any.
session_pid() {
  local pid
  for pid in $(pgrep -x "$1"); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$2"; then
      echo "$pid"
      return
    fi
  done
}
declare -A sway_begin sway_used sway_wakes_begin sway_wakes
for name in "${sway_names[@]}"; do
  for part in client sway xwayland swaybg; do
    case $part in
    client) pid=${sway_client[$name]:-} ;;
    sway) pid=${sway_pid[$name]} ;;
    xwayland) pid=$(session_pid Xwayland "${sway_runtime[$name]}") ;;
    swaybg) pid=$(session_pid swaybg "${sway_runtime[$name]}") ;;
    esac
    [ -n "$pid" ] || continue
    read_cpu "$pid"
    sway_begin[$name.$part]=$cpu_ns
    sway_pid_of[$name.$part]=$pid
  done
  if [ -n "${sway_client[$name]:-}" ]; then
    sway_wakes_begin[$name]=$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/${sway_client[$name]}/status")
  fi
done
sway_start=$(now_ns)
pause "$cpu_window"
sway_ns=$(($(now_ns) - sway_start))
for name in "${sway_names[@]}"; do
  if [ -n "${sway_client[$name]:-}" ] && ! kill -0 "${sway_client[$name]}" 2>/dev/null; then
    note "${sway_label[$name]} ended during the window:"
    cat "$work/sway.$name.log" >&2
    exit 1
  fi
  for part in client sway xwayland swaybg; do
    [ -n "${sway_pid_of[$name.$part]:-}" ] || continue
    read_cpu "${sway_pid_of[$name.$part]}"
    sway_used[$name.$part]=$((cpu_ns - sway_begin[$name.$part]))
  done
  if [ -n "${sway_client[$name]:-}" ]; then
    sway_wakes[$name]=$(($(awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/${sway_client[$name]}/status") - sway_wakes_begin[$name]))
  fi
done
for name in "${sway_names[@]}"; do
  [ -z "${sway_client[$name]:-}" ] || stop "${sway_client[$name]}"
  stop "${sway_pid[$name]}"
done

# --- optional: callgrind profile of the -delay 0 loops ------------------------------------
# Instructions per function of a callgrind profile, as "COUNT NAME" lines, largest first:
# inclusive ones by bare name (the largest where callgrind lists a name more than once),
# or with "no" the function's own, added up over its entries and followed by its object.
function_costs() {
  callgrind_annotate --inclusive="$2" --threshold=100 --auto=no "$1" 2>/dev/null |
    awk -v inclusive="$2" '
    /PROGRAM TOTALS/ { ir = $1; gsub(",", "", ir); print ir, "TOTAL"; next }
    match($0, /^ *[0-9,]+ \( *[0-9.]+%\)  /) {
      ir = $1; gsub(",", "", ir)
      name = substr($0, RLENGTH + 1)
      object = ""
      if (match(name, / +\[[^]]*\]$/)) {
        object = substr(name, RSTART, RLENGTH)
        name = substr(name, 1, RSTART - 1)
        sub(/^ +\[/, "", object); sub(/\]$/, "", object); sub(/^.*\//, "", object)
      }
      sub(/^[^:]*:/, "", name)
      gsub(/\(anonymous namespace\)::/, "", name)
      if (substr(name, 1, 1) != "(") sub(/\(.*$/, "", name)
      if (inclusive == "yes") {
        if (ir + 0 > cost[name] + 0) cost[name] = ir
      } else {
        cost[name " (" object ")"] += ir
      }
    }
    END { for (n in cost) print cost[n], n }' | sort -rn
}

profile_seconds=20
if [ "$profile" = 1 ]; then
  note "profile: ${profile_seconds} s each of zelvan and raw_loop at -delay 0 under callgrind"
  declare -A profile_figures
  for name in zelvan raw; do
    start_server
    count_file=$work/profile-count.$name
    if [ "$name" = zelvan ]; then
      program=$zelvan loop='hack_run*'
    else
      program=$raw_loop loop='*run_loop*'
    fi
    # Only the loop is counted; the preloaded counter tells how many figures it drew.
    start_client "$server_display" "$work/profile.$name.log" LD_PRELOAD="$counter_lib" \
      ZELVAN_CLEAR_COUNTER="$count_file" valgrind --tool=callgrind --collect-atstart=no \
      "--toggle-collect=$loop" "--callgrind-out-file=$work/callgrind.$name" "$program" -delay 0
    pause "$profile_seconds"
    stop "$client_pid"
    stop "$server_pid"
    profile_figures[$name]=$(read_count "$count_file")
    function_costs "$work/callgrind.$name" yes >"$work/inclusive.$name"
    function_costs "$work/callgrind.$name" no >"$work/self.$name"
  done
fi

# --- the table -----------------------------------------------------------------------------
percent() { calc "printf \"%.3f\", $1 * 100 / $window_ns"; }
ratio() { calc "if ($2 > 0) printf \"%.2f\", $1 / $2; else print \"inf\""; }
yes_no() { calc "print (($1) ? \"yes\" : \"no\")"; }

echo
echo "CPU at the default delay: % of one core over ${cpu_window} s, after ${warm_up} s of start-up"
printf '  %-34s %10s %10s %10s\n' program client server "wakes/s"
for name in "${cpu_names[@]}"; do
  if [ -n "${client_of[$name]:-}" ]; then
    client=$(percent "${client_used[$name]}")
    per_second=$(calc "printf \"%.2f\", ${wakes[$name]} * 1e9 / $window_ns")
  else
    client=- per_second=-
  fi
  printf '  %-34s %10s %10s %10s\n' "${label[$name]}" "$client" "$(percent "${server_used[$name]}")" \
    "$per_second"
done
low_client=$(percent "${client_used[lowpower]}")
low_server=$(percent "${server_used[lowpower]}")
printf '  %-34s %10s %10s\n' "zelvan default : lowPower" \
  "$(ratio "${client_used[zelvan]}" "${client_used[lowpower]}")" \
  "$(ratio "${server_used[zelvan]}" "${server_used[lowpower]}")"
printf '  %-34s %10s %10s\n' "zelvan default : raw_loop" \
  "$(ratio "${client_used[zelvan]}" "${client_used[raw]}")" \
  "$(ratio "${server_used[zelvan]}" "${server_used[raw]}")"
echo "  goal default : raw_loop <= 1.05: client $(yes_no "${client_used[zelvan]} <= 1.05 * ${client_used[raw]}")," \
  "server $(yes_no "${server_used[zelvan]} <= 1.05 * ${server_used[raw]}")"
echo "  goal unmapped: no wake-up but for input: $(yes_no "${wakes[hidden]} <= 2") (${wakes[hidden]} in ${cpu_window} s)"
echo "  goal lowPower client <= 0.05 %: $(yes_no "$low_client <= 0.05") ($low_client %);" \
  "server of that order: $low_server %"
echo "  goal default : lowPower >= 5: client $(yes_no "${client_used[zelvan]} >= 5 * ${client_used[lowpower]}")," \
  "server $(yes_no "${server_used[zelvan]} >= 5 * ${server_used[lowpower]}")"

echo
echo "Peak resident size (VmHWM after ${running_seconds} s of running)"
for name in zelvan xlogo oneko xpenguins; do
  printf '  %-34s %7s KiB\n' "${label[$name]/ (default)/}" "${peak[$name]}"
done
printf '  %-34s %11s\n' "zelvan : xlogo" "$(ratio "${peak[zelvan]}" "${peak[xlogo]}")"

echo
echo "Start-up from exec to the MapNotify of the top-level window (${startup_runs} runs)"
for name in zelvan xlogo; do
  sorted=$(echo "${startups[$name]}" | tr ' ' '\n' | grep . | sort -n | tr '\n' ' ')
  printf '  %-34s %8s ms median   (all, ms: %s)\n' "$name" \
    "$(calc "printf \"%.2f\", ${startup_median[$name]} / 1000")" \
    "$(for v in $sorted; do calc "printf \"%.1f \", $v / 1000"; done)"
done
printf '  %-34s %11s\n' "zelvan : xlogo" "$(ratio "${startup_median[zelvan]}" "${startup_median[xlogo]}")"

echo
echo "Figure rate at -delay 0: the two in turns of ${slice_ms} ms over ${rate_seconds} s"
printf '  %-34s %10s %14s %14s\n' program figures/s "client us/fig" "server us/fig"
declare -A per_second figures
per_second[zelvan]=$(calc "printf \"%.1f\", $figures_zelvan / $seconds_zelvan")
per_second[raw]=$(calc "printf \"%.1f\", $figures_raw / $seconds_raw")
figures[zelvan]=$figures_zelvan
figures[raw]=$figures_raw
for name in zelvan raw; do
  printf '  %-34s %10s %14s %14s\n' "$([ "$name" = zelvan ] && echo "zelvan -delay 0" || echo "raw_loop -delay 0")" \
    "${per_second[$name]}" \
    "$(calc "printf \"%.1f\", ${rate_client[$name]} / 1000 / ${figures[$name]}")" \
    "$(calc "printf \"%.1f\", ${rate_server[$name]} / 1000 / ${figures[$name]}")"
done
rate_ratio=$(calc "printf \"%.3f\", ${per_second[zelvan]} / ${per_second[raw]}")
printf '  %-34s %10s   (sixths of the interval: %s)\n' "zelvan : raw_loop" "$rate_ratio" "$block_ratios"
echo "  goal >= 0.95: $(yes_no "$rate_ratio >= 0.95")"

echo
echo "Root mode at the default delay: % of one core over ${root_window} s"
root_percent() { calc "printf \"%.3f\", $1 * 100 / $root_ns"; }
printf '  %-34s %10s %10s %10s\n' program client server compositor
for name in "${root_names[@]}"; do
  if [ -n "${root_used_compositor[$name]:-}" ]; then
    compositor=$(root_percent "${root_used_compositor[$name]}")
  else
    compositor=-
  fi
  printf '  %-34s %10s %10s %10s\n' "${root_label[$name]}" \
    "$(root_percent "${root_used_client[$name]}")" "$(root_percent "${root_used_server[$name]}")" \
    "$compositor"
done
for pair in "picom:bare" "picom_low:bare_low"; do
  with=${pair%%:*} without=${pair#*:}
  sum_with=$((root_used_client[$with] + root_used_server[$with]))
  sum_without=$((root_used_client[$without] + root_used_server[$without]))
  printf '  %-34s %10s   goal <= 1.10: %s\n' "${root_label[$with]#-root } : bare" \
    "$(ratio "$sum_with" "$sum_without")" "$(yes_no "$sum_with <= 1.10 * $sum_without")"
done

echo
echo "Following the stack: zelvan's client CPU, % of one core over ${root_window} s"
printf '  %-34s %10s %10s\n' program client "wakes/s"
for name in "${stack_names[@]}"; do
  printf '  %-34s %10s %10s\n' "${stack_label[$name]}" \
    "$(calc "printf \"%.3f\", ${stack_cpu[$name]} * 100 / $stack_ns")" \
    "$(calc "printf \"%.2f\", ${stack_wakes[$name]} * 1e9 / $stack_ns")"
done
printf '  %-34s %10s\n' "dragged : alone" "$(ratio "${stack_cpu[dragged]}" "${stack_cpu[alone]}")"
echo "  goal covered: no wake-up but for input: bare $(yes_no "${stack_wakes[covered]} <= 2")," \
  "under picom $(yes_no "${stack_wakes[covered_picom]} <= 2")"

echo
echo "On sway beside swaybg, at the default delay: % of one core over ${cpu_window} s"
sway_percent() { if [ -n "${1:-}" ]; then calc "printf \"%.3f\", $1 * 100 / $sway_ns"; else echo -; fi; }
printf '  %-34s %10s %10s %10s %10s %10s\n' program client sway Xwayland swaybg "wakes/s"
for name in "${sway_names[@]}"; do
  if [ -n "${sway_wakes[$name]:-}" ]; then
    wakes_per_second=$(calc "printf \"%.2f\", ${sway_wakes[$name]} * 1e9 / $sway_ns")
  else
    wakes_per_second=-
  fi
  printf '  %-34s %10s %10s %10s %10s %10s\n' "${sway_label[$name]}" \
    "$(sway_percent "${sway_used[$name.client]:-}")" "$(sway_percent "${sway_used[$name.sway]:-}")" \
    "$(sway_percent "${sway_used[$name.xwayland]:-}")" "$(sway_percent "${sway_used[$name.swaybg]:-}")" \
    "$wakes_per_second"
done

if [ "$profile" = 1 ]; then
  echo
  echo "Callgrind, the -delay 0 loops only: client instructions per figure"
  printf '  %-34s %10s %10s\n' "" zelvan raw_loop
  # Looks a function's count up in a cost list; 0 when it is not there.
  cost_of() { awk -v name="$2" '$2 == name { print $1; found = 1; exit } END { if (!found) print 0 }' "$1"; }
  declare -A part
  for name in zelvan raw; do
    for function in TOTAL XGetWindowAttributes XClearWindow XFillPolygon XSync XPending \
      draw_figure spline_closed; do
      part[$name.$function]=$(cost_of "$work/inclusive.$name" "$function")
    done
  done
  per_figure() { calc "printf \"%.0f\", $1 / ${profile_figures[$2]}"; }
  for row in "whole loop:TOTAL" "XGetWindowAttributes:XGetWindowAttributes" \
    "XClearWindow:XClearWindow" "XFillPolygon (7 calls):XFillPolygon" "XSync:XSync" \
    "XPending (event drain):XPending" "spline_closed (4 curves):spline_closed"; do
    printf '  %-34s %10s %10s\n' "${row%%:*}" "$(per_figure "${part[zelvan.${row#*:}]}" zelvan)" \
      "$(per_figure "${part[raw.${row#*:}]}" raw)"
  done
  # draw_figure's fills are already in their row; raw_loop has no draw_figure in its loop.
  rest=$((${part[zelvan.draw_figure]} - ${part[zelvan.spline_closed]} - ${part[zelvan.XFillPolygon]}))
  printf '  %-34s %10s %10s\n' "rest of draw_figure" "$(per_figure "$rest" zelvan)" -
  printf '  %-34s %10s %10s\n' "figures profiled" "${profile_figures[zelvan]}" "${profile_figures[raw]}"
  echo "  zelvan's loop, own instructions per figure, largest first:"
  head -n 12 "$work/self.zelvan" | grep -v ' TOTAL$' | while read -r count function; do
    printf '    %8s  %s\n' "$(per_figure "$count" zelvan)" "$function"
  done
fi

bench/hardening.sh -s "$startup_runs" -b "$build_dir-bench"
echo
bench/wayland_memory.sh -b "$build_dir" -w "$root_window"
echo
# --- 8: a busy desktop beside its compositor (bench/sight.sh) -------------------------------
bench/sight.sh -b "$build_dir" -z "$zelvan"
echo
# --- 9: root mode beside windows mapped at once, then flooded (bench/root_flood.sh) ------
bench/root_flood.sh -b "$build_dir" -z "$zelvan"
