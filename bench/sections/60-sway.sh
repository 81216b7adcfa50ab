# Section of bench/measure.sh: on a headless sway beside swaybg showing a still wallpaper,
# zelvan's CPU, sway's, Xwayland's and zelvan's wake-ups at the default delay, in root mode
# (layer surfaces) and in its own window through Xwayland, against sway and swaybg alone.
# Each on a headless sway of its own, which runs as an unprivileged user (it refuses root)
# and shows its wallpaper with swaybg; its Xwayland lets root in, so that zelvan runs here.
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh
bench_packages+=(sway swaybg xwayland x11-xserver-utils)
bench_targets+=(zelvan)

# Runs a command as sway's user in the session of a runtime folder, with its X display
# (sway_x of the folder, once known).
# Usage: as_sway_user RUNTIME COMMAND [ARGUMENTS...]
as_sway_user() {
  local runtime=$1
  shift
  env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
    SWAYSOCK="$runtime/sway.sock" WAYLAND_DISPLAY=wayland-1 DISPLAY="${sway_x[$runtime]:-}" \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}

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
  local -A sway_pid=() sway_client=() sway_runtime=() sway_x=()
  local name runtime try arguments part pid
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
  for name in "${sway_names[@]}"; do
    for part in client sway xwayland swaybg; do
      case $part in
      client) pid=${sway_client[$name]:-} ;;
      sway) pid=${sway_pid[$name]} ;;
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
