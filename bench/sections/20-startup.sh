# Section of bench/measure.sh: start-up from exec to the MapNotify of a mapped top-level
# window, zelvan against xlogo, each run on a fresh Xvfb (the median of the runs). Timed, so
# at nice -20.
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh
bench_targets+=(zelvan map_watch)

# The median of numbers separated by blanks on standard input.
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure_startup() {
  local map_watch=$build_dir/bench/map_watch
  local -A startups=() startup_median=()
  local run name command micros sorted v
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
  run_prefix=()
  for name in zelvan xlogo; do
    startup_median[$name]=$(echo "${startups[$name]}" | median)
  done

  echo
  echo "Start-up from exec to the MapNotify of the top-level window (${startup_runs} runs)"
  for name in zelvan xlogo; do
    sorted=$(echo "${startups[$name]}" | tr ' ' '\n' | grep . | sort -n | tr '\n' ' ')
    printf '  %-34s %8s ms median   (all, ms: %s)\n' "$name" \
      "$(calc "printf \"%.2f\", ${startup_median[$name]} / 1000")" \
      "$(for v in $sorted; do calc "printf \"%.1f \", $v / 1000"; done)"
  done
  printf '  %-34s %11s\n' "zelvan : xlogo" "$(ratio "${startup_median[zelvan]}" "${startup_median[xlogo]}")"
}
