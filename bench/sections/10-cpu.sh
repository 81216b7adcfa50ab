# Section of bench/measure.sh: client and X server CPU and the client's wake-ups at the
# default delay (zelvan, zelvan with its window unmapped as when iconified, zelvan with
# lowPower, raw_loop, oneko, xpenguins and xlogo, each on a 24-bit Xvfb of its own, and an
# Xvfb alone), then the peak resident size (VmHWM) of zelvan against xlogo and the others.
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh
bench_packages+=(oneko xpenguins xdotool)
bench_targets+=(zelvan raw_loop)

measure_cpu() {
  local cpu_names=(zelvan hidden lowpower raw oneko xpenguins xlogo idle)
  local -A label=(
    [zelvan]="zelvan (default)"
    [hidden]="zelvan, its window unmapped"
    [lowpower]="zelvan -xrm '*lowPower: true'"
    [raw]="raw_loop (same requests)"
    [oneko]="oneko"
    [xpenguins]="xpenguins"
    [xlogo]="xlogo"
    [idle]="Xvfb alone (no client)"
  )
  local -A server_of=() client_of=() display_of=() peak=()
  local name log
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
    oneko) start_client "$server_display" "$log" /usr/games/oneko ;;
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
  for name in "${cpu_names[@]}"; do
    [ -z "${client_of[$name]:-}" ] ||
      watch "$name.client" "${client_of[$name]}" "${label[$name]}" "$work/$name.log"
    watch "$name.server" "${server_of[$name]}"
  done
  sample_window "$cpu_window"
  for name in zelvan oneko xpenguins xlogo; do
    peak[$name]=$(read_size "${client_of[$name]}" VmHWM)
  done
  stop_all

  local client server client_rate
  echo
  echo "CPU at the default delay: % of one core over ${cpu_window} s, after ${warm_up} s of start-up"
  printf '  %-34s %10s %10s %10s\n' program client server "wakes/s"
  for name in "${cpu_names[@]}"; do
    if [ -n "${client_of[$name]:-}" ]; then
      client=$(percent "${cpu_used[$name.client]}" "$window_ns")
      client_rate=$(per_second "${wakes_used[$name.client]}" "$window_ns")
    else
      client=- client_rate=-
    fi
    printf '  %-34s %10s %10s %10s\n' "${label[$name]}" "$client" \
      "$(percent "${cpu_used[$name.server]}" "$window_ns")" "$client_rate"
  done
  local zelvan_client=${cpu_used[zelvan.client]} zelvan_server=${cpu_used[zelvan.server]}
  local low_client_ns=${cpu_used[lowpower.client]} low_server_ns=${cpu_used[lowpower.server]}
  local raw_client=${cpu_used[raw.client]} raw_server=${cpu_used[raw.server]}
  local hidden_wakes=${wakes_used[hidden.client]}
  local low_client low_server
  low_client=$(percent "$low_client_ns" "$window_ns")
  low_server=$(percent "$low_server_ns" "$window_ns")
  printf '  %-34s %10s %10s\n' "zelvan default : lowPower" \
    "$(ratio "$zelvan_client" "$low_client_ns")" "$(ratio "$zelvan_server" "$low_server_ns")"
  printf '  %-34s %10s %10s\n' "zelvan default : raw_loop" \
    "$(ratio "$zelvan_client" "$raw_client")" "$(ratio "$zelvan_server" "$raw_server")"
  echo "  goal default : raw_loop <= 1.05: client $(yes_no "$zelvan_client <= 1.05 * $raw_client")," \
    "server $(yes_no "$zelvan_server <= 1.05 * $raw_server")"
  echo "  goal unmapped: no wake-up but for input: $(yes_no "$hidden_wakes <= 2") ($hidden_wakes in ${cpu_window} s)"
  echo "  goal lowPower client <= 0.05 %: $(yes_no "$low_client <= 0.05") ($low_client %);" \
    "server of that order: $low_server %"
  echo "  goal default : lowPower >= 5: client $(yes_no "$zelvan_client >= 5 * $low_client_ns")," \
    "server $(yes_no "$zelvan_server >= 5 * $low_server_ns")"

  echo
  echo "Peak resident size (VmHWM after $((warm_up + cpu_window)) s of running)"
  for name in zelvan xlogo oneko xpenguins; do
    printf '  %-34s %7s KiB\n' "${label[$name]/ (default)/}" "${peak[$name]}"
  done
  printf '  %-34s %11s\n' "zelvan : xlogo" "$(ratio "${peak[zelvan]}" "${peak[xlogo]}")"
}
