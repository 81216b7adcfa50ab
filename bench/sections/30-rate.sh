# Section of bench/measure.sh: figures per second at -delay 0, zelvan against raw_loop, each
# on an Xvfb of its own with its figures counted by the preloaded count_clears; take_turns
# lets one run at a time, in slices of 100 ms over the same interval, so that both meet the
# same load. Timed, so at nice -20.
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh
bench_targets+=(zelvan raw_loop take_turns count_clears)

measure_rate() {
  local slice_ms=100
  local take_turns=$build_dir/bench/take_turns
  local -A rate_client_pid=() rate_server_pid=() per_second=() figures=()
  local turn_arguments=() name count_file program turns_pid
  note "figure rate: zelvan and raw_loop at -delay 0, in turns of ${slice_ms} ms for ${rate_seconds} s"
  run_prefix=(nice -n -20)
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
  for name in zelvan raw; do
    if ! kill -0 "${rate_client_pid[$name]}" 2>/dev/null || [ ! -s "$work/count.$name" ]; then
      note "$name -delay 0 did not run:"
      cat "$work/rate.$name.log" >&2
      exit 1
    fi
    watch "$name.client" "${rate_client_pid[$name]}"
    watch "$name.server" "${rate_server_pid[$name]}"
  done
  # The turns are the window.
  sample_begin
  "${run_prefix[@]}" "$take_turns" "$rate_seconds" "$slice_ms" "${turn_arguments[@]}" >"$work/turns" &
  turns_pid=$!
  started+=("$turns_pid")
  wait "$turns_pid"
  forget "$turns_pid"
  sample_end
  stop_all
  run_prefix=()
  # take_turns prints "block|total FIGURES SECONDS FIGURES SECONDS", zelvan first.
  local figures_zelvan seconds_zelvan figures_raw seconds_raw block_ratios rate_ratio
  read -r _ figures_zelvan seconds_zelvan figures_raw seconds_raw < <(grep '^total' "$work/turns")
  block_ratios=$(awk '/^block/ { printf "%.3f ", ($2 / $3) / ($4 / $5) }' "$work/turns")

  echo
  echo "Figure rate at -delay 0: the two in turns of ${slice_ms} ms over ${rate_seconds} s"
  printf '  %-34s %10s %14s %14s\n' program figures/s "client us/fig" "server us/fig"
  per_second[zelvan]=$(calc "printf \"%.1f\", $figures_zelvan / $seconds_zelvan")
  per_second[raw]=$(calc "printf \"%.1f\", $figures_raw / $seconds_raw")
  figures[zelvan]=$figures_zelvan
  figures[raw]=$figures_raw
  for name in zelvan raw; do
    printf '  %-34s %10s %14s %14s\n' "$([ "$name" = zelvan ] && echo "zelvan -delay 0" || echo "raw_loop -delay 0")" \
      "${per_second[$name]}" \
      "$(calc "printf \"%.1f\", ${cpu_used[$name.client]} / 1000 / ${figures[$name]}")" \
      "$(calc "printf \"%.1f\", ${cpu_used[$name.server]} / 1000 / ${figures[$name]}")"
  done
  rate_ratio=$(calc "printf \"%.3f\", ${per_second[zelvan]} / ${per_second[raw]}")
  printf '  %-34s %10s   (sixths of the interval: %s)\n' "zelvan : raw_loop" "$rate_ratio" "$block_ratios"
  echo "  goal >= 0.95: $(yes_no "$rate_ratio >= 0.95")"
}
