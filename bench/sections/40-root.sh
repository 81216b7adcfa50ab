# Section of bench/measure.sh: root mode at the default delay and with lowPower, on the root
# itself where nothing composites it, and in its own window under picom (xrender, no
# configuration: no shadows, no fading), where the compositor repaints what each figure
# changed: client, X server and compositor CPU. Each on an Xvfb of its own, all at once.
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh
bench_packages+=(picom)
bench_targets+=(zelvan)

measure_root() {
  local root_names=(bare bare_low picom picom_low)
  local -A root_label=(
    [bare]="-root, no compositor"
    [bare_low]="-root lowPower, no compositor"
    [picom]="-root under picom"
    [picom_low]="-root lowPower under picom"
  )
  local -A root_server=() root_client=() root_compositor=() root_display=()
  local name low
  note "root mode: 4 Xvfb servers, ${warm_up} s of start-up, then a window of ${root_window} s"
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
  for name in "${root_names[@]}"; do
    watch "$name.client" "${root_client[$name]}" "${root_label[$name]}" "$work/$name.log"
    watch "$name.server" "${root_server[$name]}"
    [ -z "${root_compositor[$name]:-}" ] || watch "$name.compositor" "${root_compositor[$name]}"
  done
  sample_window "$root_window"
  stop_all

  local compositor pair with without sum_with sum_without
  echo
  echo "Root mode at the default delay: % of one core over ${root_window} s"
  printf '  %-34s %10s %10s %10s\n' program client server compositor
  for name in "${root_names[@]}"; do
    if [ -n "${cpu_used[$name.compositor]:-}" ]; then
      compositor=$(percent "${cpu_used[$name.compositor]}" "$window_ns")
    else
      compositor=-
    fi
    printf '  %-34s %10s %10s %10s\n' "${root_label[$name]}" \
      "$(percent "${cpu_used[$name.client]}" "$window_ns")" \
      "$(percent "${cpu_used[$name.server]}" "$window_ns")" "$compositor"
  done
  for pair in "picom:bare" "picom_low:bare_low"; do
    with=${pair%%:*} without=${pair#*:}
    sum_with=$((cpu_used[$with.client] + cpu_used[$with.server]))
    sum_without=$((cpu_used[$without.client] + cpu_used[$without.server]))
    printf '  %-34s %10s   goal <= 1.10: %s\n' "${root_label[$with]#-root } : bare" \
      "$(ratio "$sum_with" "$sum_without")" "$(yes_no "$sum_with <= 1.10 * $sum_without")"
  done
}
