# Section of bench/measure.sh: on a headless sway beside swaybg showing a still wallpaper,
# zelvan's CPU, sway's, Xwayland's and zelvan's wake-ups at the default delay, in root mode
# (layer surfaces) and in its own window through Xwayland, against sway and swaybg alone.
# Each on a headless sway of its own (bench/lib.sh), which shows its wallpaper with swaybg.
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh
bench_packages+=(sway swaybg xwayland x11-xserver-utils)
bench_targets+=(zelvan)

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

measure_sway() {
  local sway_names=(alone layer window)
  local -A sway_label=(
    [alone]="sway and swaybg alone"
    [layer]="zelvan -root (layer surfaces)"
    [window]="zelvan, own window (Xwayland)"
  )
  local -A sway_pids=() sway_client=() sway_runtime=()
  local name runtime arguments part pid
  note "sway: ${#sway_names[@]} headless sways, ${warm_up} s of start-up, then a window of ${cpu_window} s"
  for name in "${sway_names[@]}"; do
    runtime=$work/sway.$name
    start_sway "$runtime" $'output * mode 640x480\noutput * bg #204060 solid_color\n'
    sway_runtime[$name]=$runtime
    sway_pids[$name]=$sway_pid
  done
  for name in "${sway_names[@]}"; do
    runtime=${sway_runtime[$name]}
    wait_for_sway "$runtime" "${sway_label[$name]}"
    case $name in
    alone) continue ;;
    layer) arguments=(-root) ;;
    window) arguments=() ;;
    esac
    start_sway_client "$runtime" x "$work/sway.$name.log" "$zelvan" "${arguments[@]}"
    sway_client[$name]=$client_pid
  done
  pause "$warm_up"
  for name in "${sway_names[@]}"; do
    for part in client sway xwayland swaybg; do
      case $part in
      client) pid=${sway_client[$name]:-} ;;
      sway) pid=${sway_pids[$name]} ;;
      xwayland) pid=$(session_pid Xwayland "${sway_runtime[$name]}") ;;
      swaybg) pid=$(session_pid swaybg "${sway_runtime[$name]}") ;;
      esac
      [ -n "$pid" ] || continue
      if [ "$part" = client ]; then
        watch "$name.$part" "$pid" "${sway_label[$name]}" "$work/sway.$name.log"
      else
        watch "$name.$part" "$pid"
      fi
    done
  done
  sample_window "$cpu_window"
  stop_all

  local wakes_per_second
  echo
  echo "On sway beside swaybg, at the default delay: % of one core over ${cpu_window} s"
  printf '  %-34s %10s %10s %10s %10s %10s\n' program client sway Xwayland swaybg "wakes/s"
  for name in "${sway_names[@]}"; do
    if [ -n "${wakes_used[$name.client]:-}" ]; then
      wakes_per_second=$(per_second "${wakes_used[$name.client]}" "$window_ns")
    else
      wakes_per_second=-
    fi
    printf '  %-34s %10s %10s %10s %10s %10s\n' "${sway_label[$name]}" \
      "$(sway_percent "${cpu_used[$name.client]:-}")" "$(sway_percent "${cpu_used[$name.sway]:-}")" \
      "$(sway_percent "${cpu_used[$name.xwayland]:-}")" "$(sway_percent "${cpu_used[$name.swaybg]:-}")" \
      "$wakes_per_second"
  done
}

# A share of the window, or - for a process that was not there.
sway_percent() { if [ -n "${1:-}" ]; then percent "$1" "$window_ns"; else echo -; fi; }
