# Section of bench/measure.sh: following the stack. zelvan follows the windows above it
# through the server's events; a window dragged over it 60 times a second sends some of them
# at every move. And covered wholly, it sleeps, also under a compositor. zelvan's own window
# alone and with the window dragged over it, and root mode under a window over the whole
# screen, bare and under picom: client CPU and wake-ups.
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh
bench_packages+=(picom)
bench_targets+=(zelvan drag_window)

measure_stack() {
  local drag_window=$build_dir/bench/drag_window
  local stack_names=(alone dragged covered covered_picom)
  local -A stack_label=(
    [alone]="own window, nothing above"
    [dragged]="own window, a window dragged over"
    [covered]="-root under a full-screen window"
    [covered_picom]="-root under picom, covered"
  )
  local -A stack_client=()
  local name
  note "following the stack: 4 Xvfb servers, ${warm_up} s of start-up, then a window of ${root_window} s"
  for name in "${stack_names[@]}"; do
    start_server
    if [ "$name" = covered_picom ]; then
      start_client "$server_display" "$work/stack.$name.picom.log" picom --backend xrender \
        --config /dev/null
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
    esac
  done
  pause "$warm_up"
  for name in "${stack_names[@]}"; do
    watch "$name" "${stack_client[$name]}" "${stack_label[$name]}" "$work/stack.$name.log"
  done
  sample_window "$root_window"
  stop_all

  echo
  echo "Following the stack: zelvan's client CPU, % of one core over ${root_window} s"
  printf '  %-34s %10s %10s\n' program client "wakes/s"
  for name in "${stack_names[@]}"; do
    printf '  %-34s %10s %10s\n' "${stack_label[$name]}" \
      "$(percent "${cpu_used[$name]}" "$window_ns")" "$(per_second "${wakes_used[$name]}" "$window_ns")"
  done
  printf '  %-34s %10s\n' "dragged : alone" "$(ratio "${cpu_used[dragged]}" "${cpu_used[alone]}")"
  echo "  goal covered: no wake-up but for input: bare $(yes_no "${wakes_used[covered]} <= 2")," \
    "under picom $(yes_no "${wakes_used[covered_picom]} <= 2")"
}
