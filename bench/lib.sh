# Sourced by bench/measure.sh and the benches it runs (bench/sight.sh, bench/root_flood.sh,
# bench/wayland_memory.sh): what they share. Their usage text and notes, the scratch folder
# and the processes started (each one stopped, however the run ends), building the programs,
# servers and clients, headless sways, pauses that a signal cuts short, and sampling the CPU
# time and wake-ups of processes over a window, with a check that they lasted it; then the
# figures' formats.
#
# A section is a file bench/sections/NN-NAME.sh; the sections run in the order of their
# names. Sourced before anything is built, a section adds the Debian packages it needs to
# bench_packages and the build targets to bench_targets, and defines measure_NAME (dashes
# of NAME as underscores), which starts what it measures on servers of its own, measures,
# stops everything it started (stop_all) and prints its part of the table, starting with an
# empty line. The table is printed once every section has run. bench/sections/50-stack.sh
# is a short one to start from.
# Set for the sections: work, zelvan, raw_loop, churn and counter_lib here, and by measure.sh
# build_dir and the options: cpu_window, warm_up, rate_seconds, startup_runs, root_window
# and profile.
# shellcheck shell=bash disable=SC2034,SC2154  # set for the sections, and by measure.sh

# The Debian packages and the private Xvfb that the scripts share.
. scripts/deps.sh
. scripts/xvfb.sh

bench_packages=()
bench_targets=()

# The usage in the opening comment of the script that runs (from "# Usage:" to the line
# before "set -euo"), and the end of the run with status 2.
usage() {
  sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

# Notes of progress, under the name of the script that runs.
bench_name=${0##*/}
bench_name=${bench_name%.sh}
note() { echo "$bench_name: $*" >&2; }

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

# Stops every process started and not yet stopped, the last started first: clients were
# started after their servers.
stop_all() {
  local i pids=("${started[@]}")
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done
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

# The scratch folder (work), removed at the end with everything started.
begin_run() {
  work=$(mktemp -d)
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Waits in the background, so that a signal to the script is acted on at once.
pause() {
  sleep "$1" &
  local pid=$!
  started+=("$pid")
  wait "$pid"
  forget "$pid"
}

# Builds the given targets in build_dir, each once; sets the paths of the programs that
# several sections run (program_paths).
build_programs() {
  local -A seen=()
  local targets=() target
  for target in "$@"; do
    [ -n "${seen[$target]:-}" ] || targets+=("$target")
    seen[$target]=1
  done
  note "building in $build_dir"
  if ! { cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" &&
    cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"; } \
    >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
  fi
  program_paths "$build_dir"
}

# The programs of a build directory that the scripts run, zelvan unless it is set already
# (a bench's -z): zelvan, raw_loop, churn and counter_lib, the library that counts figures.
# Usage: program_paths BUILD_DIR
program_paths() {
  zelvan=${zelvan:-$1/zelvan}
  raw_loop=$1/bench/raw_loop
  churn=$1/tests/churn
  counter_lib=$(realpath "$1/bench/libcount_clears.so")
}

# Put in front of the servers and clients started; nice execs its command, as env does.
run_prefix=()

# Starts an Xvfb of its own with one screen of GEOMETRY (default 640x480x24) on a display
# number it picks itself; sets server_pid and server_display.
# Usage: start_server [GEOMETRY]
start_server() {
  local status=0
  start_private_xvfb "$work" "${1:-640x480x24}" "${run_prefix[@]}" || status=$?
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

# A headless sway runs as an unprivileged user (it refuses root) in a runtime folder of its
# own below work, which that user reaches through work but may not read; its Xwayland lets
# root in, so that zelvan runs here. The Xwayland display of each runtime folder, once known.
declare -A sway_x=()

# Runs a command as sway's user in the session of a runtime folder, with its X display.
# Usage: as_sway_user RUNTIME COMMAND [ARGUMENTS...]
as_sway_user() {
  local runtime=$1
  shift
  env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
    SWAYSOCK="$runtime/sway.sock" WAYLAND_DISPLAY=wayland-1 DISPLAY="${sway_x[$runtime]:-}" \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}

# Starts a headless sway with one output and the config's text in a new runtime folder, its
# log there; sets sway_pid. wait_for_sway then waits until it is up.
# Usage: start_sway RUNTIME CONFIG
start_sway() {
  local runtime=$1
  chmod 0711 "$work"
  mkdir -m 0700 "$runtime"
  printf '%s' "$2" >"$runtime/config"
  chown -R 65534:65534 "$runtime"
  env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" SWAYSOCK="$runtime/sway.sock" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 \
    setpriv --reuid=65534 --regid=65534 --clear-groups sway -c "$runtime/config" \
    </dev/null >"$runtime/sway.log" 2>&1 &
  sway_pid=$!
  started+=("$sway_pid")
}

# Waits up to 10 s each for the sway of a runtime folder to make its sockets and to say its
# Xwayland display, and opens that to root; sets sway_x[RUNTIME]. A sway that gives no
# Xwayland ends the run, its log printed, with LABEL in the note.
# Usage: wait_for_sway RUNTIME LABEL
wait_for_sway() {
  local runtime=$1 try
  for ((try = 0; try < 100; try++)); do
    [ -S "$runtime/sway.sock" ] && [ -S "$runtime/wayland-1" ] && break
    pause 0.1
  done
  as_sway_user "$runtime" swaymsg exec "echo \$DISPLAY >$runtime/display" >/dev/null
  for ((try = 0; try < 100; try++)); do
    [ -s "$runtime/display" ] && break
    pause 0.1
  done
  sway_x[$runtime]=$(cat "$runtime/display" 2>/dev/null || true)
  if [ -z "${sway_x[$runtime]}" ] || ! as_sway_user "$runtime" xhost +si:localuser:root >/dev/null; then
    note "sway for $2 gave no Xwayland:"
    cat "$runtime/sway.log" >&2
    exit 1
  fi
}

# Runs a command as root in the session of the sway of a runtime folder, in the background,
# its output into a log; sets client_pid. With x, DISPLAY names that sway's Xwayland; with
# none, there is no DISPLAY (a Wayland client without X).
# Usage: start_sway_client RUNTIME x|none LOG COMMAND [ARGUMENTS...]
start_sway_client() {
  local runtime=$1 x=() log=$3
  [ "$2" = none ] || x=(DISPLAY="${sway_x[$runtime]}")
  shift 3
  env -i PATH=/usr/bin:/bin "${x[@]}" WAYLAND_DISPLAY=wayland-1 XDG_RUNTIME_DIR="$runtime" \
    "$@" </dev/null >"$log" 2>&1 &
  client_pid=$!
  started+=("$client_pid")
}

# Runs a command as start_client does and waits for its end, which a signal to the script
# cuts short; its exit status.
# Usage: run_client DISPLAY LOG [NAME=VALUE...] COMMAND [ARGUMENTS...]
run_client() {
  local status=0
  start_client "$@"
  wait "$client_pid" || status=$?
  forget "$client_pid"
  return "$status"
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

# Times a process has slept of its own accord so far: its wake-ups.
read_wakes() { awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/status"; }

# A size in kB from a process's status, such as VmRSS (resident now) or VmHWM (its peak).
# Usage: read_size PID FIELD
read_size() { awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"; }

# Whether a process has ended: gone, or a zombie until it is waited for (which kill -0 does
# not tell).
ended() {
  [ ! -e "/proc/$1" ] ||
    [ "$(awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$1/stat" 2>/dev/null)" = Z ]
}

now_ns() {
  local t=$EPOCHREALTIME
  echo $((${t/./} * 1000))
}

# Figures counted so far by the preloaded counter.
read_count() { od -An -t u8 -N8 "$1" | tr -d ' '; }

calc() { awk "BEGIN { $1 }"; }

# The processes that the next sample_window samples, in the order they were named.
watched=()
declare -A watched_pid watched_label watched_log cpu_used wakes_used sample_cpu_begin \
  sample_wakes_begin

# Names a process for the next sample_window by KEY: its CPU time is sampled, and given a
# label and its log, also its wake-ups, and it must last the window.
# Usage: watch KEY PID [LABEL LOG]
watch() {
  watched+=("$1")
  watched_pid[$1]=$2
  if [ $# -gt 2 ]; then
    watched_label[$1]=$3
    watched_log[$1]=$4
  fi
}

# Begins a sample of the watched processes: their CPU time and wake-ups so far.
sample_begin() {
  local key
  sample_cpu_begin=()
  sample_wakes_begin=()
  for key in "${watched[@]}"; do
    read_cpu "${watched_pid[$key]}"
    sample_cpu_begin[$key]=$cpu_ns
    [ -z "${watched_log[$key]:-}" ] || sample_wakes_begin[$key]=$(read_wakes "${watched_pid[$key]}")
  done
  sample_start=$(now_ns)
}

# Ends the sample: sets window_ns to its length, and cpu_used[KEY] and wakes_used[KEY] to
# what each watched process used in it. A process watched with a log that has ended ends the
# run, its log printed. Forgets the watched processes.
sample_end() {
  local key pid
  window_ns=$(($(now_ns) - sample_start))
  cpu_used=()
  wakes_used=()
  for key in "${watched[@]}"; do
    pid=${watched_pid[$key]}
    if [ -n "${watched_log[$key]:-}" ]; then
      if ended "$pid"; then
        note "${watched_label[$key]} ended during the window:"
        cat "${watched_log[$key]}" >&2
        exit 1
      fi
      wakes_used[$key]=$(($(read_wakes "$pid") - sample_wakes_begin[$key]))
    fi
    read_cpu "$pid"
    cpu_used[$key]=$((cpu_ns - sample_cpu_begin[$key]))
  done
  watched=()
  watched_pid=()
  watched_label=()
  watched_log=()
}

# A sample of the watched processes over a window of SECONDS.
sample_window() {
  sample_begin
  pause "$1"
  sample_end
}

# The formats of the table: a share of one core in per cent of a window, events a second
# over it, a ratio, a goal met.
# Usage: percent NANOSECONDS WINDOW_NS; per_second COUNT WINDOW_NS; ratio A B; yes_no TEST
percent() { calc "printf \"%.3f\", $1 * 100 / $2"; }
per_second() { calc "printf \"%.2f\", $1 * 1e9 / $2"; }
ratio() { calc "if ($2 > 0) printf \"%.2f\", $1 / $2; else print \"inf\""; }
yes_no() { calc "print (($1) ? \"yes\" : \"no\")"; }
