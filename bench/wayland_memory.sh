#!/usr/bin/env bash
# Root mode on Wayland beside swaybg, on one headless sway output of 3840x2160 at scale 2:
# the resident size (VmRSS, and the peak VmHWM) of zelvan -root and of swaybg -c '#204060'
# in the same session, the bound that zelvan is held to (swaybg's size and two buffers of
# the last figure's box, which a screenshot gives), and sway's CPU per figure at -delay 1
# beside sway's CPU with swaybg alone over a window of the same length. Then the program's own
# window as a Wayland client without X: tiled over the whole output (3840x2160 pixels) beside a
# floating one of 160x120, the bound being the small one's size and two buffers of the big
# one's figure box.
# Usage: bench/wayland_memory.sh [-b BUILD_DIR] [-w SECONDS]
#   -b  build directory whose zelvan is measured (default build)
#   -w  each CPU window in seconds (default 20)
# As root (sway runs as an unprivileged user); everything it starts, it stops.
set -euo pipefail
cd "$(dirname "$0")/.."
# The helpers it shares with bench/measure.sh.
. bench/lib.sh

build_dir=build
window=20
while getopts "b:w:h" option; do
  case $option in
  b) build_dir=$OPTARG ;;
  w) window=$OPTARG ;;
  *) usage ;;
  esac
done
zelvan=$(realpath "$build_dir/zelvan")
[ -x "$zelvan" ] || { note "no $zelvan"; exit 1; }

begin_run
runtime=$work/sway
start_sway "$runtime" $'output * mode 3840x2160 scale 2\ndefault_border none\n'
sway=$sway_pid
wait_for_sway "$runtime" "the 3840x2160 output"

# swaybg first, alone: sway's CPU with it over the window.
as_sway_user "$runtime" swaybg -c '#204060' </dev/null >"$work/swaybg.log" 2>&1 &
swaybg=$!
started+=("$swaybg")
pause 3
watch sway "$sway"
sample_window "$window"
sway_alone=${cpu_used[sway]}

# Then zelvan in root mode above it, one figure a second.
start_sway_client "$runtime" x "$work/zelvan.log" "$zelvan" -root -delay 1
client=$client_pid
pause 3
watch sway "$sway"
watch client "$client" zelvan "$work/zelvan.log"
sample_window "$window"
sway_with=${cpu_used[sway]}
kill -STOP "$client"
zelvan_rss=$(read_size "$client" VmRSS)
zelvan_peak=$(read_size "$client" VmHWM)
swaybg_rss=$(read_size "$swaybg" VmRSS)
swaybg_peak=$(read_size "$swaybg" VmHWM)
# The figure on show, stopped: its extent on the background (black) is its box's, near enough.
as_sway_user "$runtime" grim -t ppm - >"$work/shot.ppm"
read -r box_width box_height < <(convert "$work/shot.ppm" -fuzz 5% -trim -format '%w %h\n' info:)
kill -CONT "$client"
side=$((box_width > box_height ? box_width : box_height))
bound=$((swaybg_rss + 2 * side * side * 4 / 1024))

echo "Root mode on Wayland, one 3840x2160 output at scale 2 (sway headless), $zelvan"
printf '  %-40s %10s %10s\n' "" "VmRSS kB" "VmHWM kB"
printf '  %-40s %10s %10s\n' "swaybg -c '#204060'" "$swaybg_rss" "$swaybg_peak"
printf '  %-40s %10s %10s\n' "zelvan -root -delay 1" "$zelvan_rss" "$zelvan_peak"
printf '  %-40s %10s\n' "swaybg + two buffers of ${side}x${side}" "$bound"
awk -v z="$zelvan_rss" -v s="$swaybg_rss" 'BEGIN { printf "  zelvan / swaybg: %.2fx\n", z / s }'
awk -v with="$sway_with" -v alone="$sway_alone" -v window="$window" 'BEGIN {
  printf "  sway CPU over %d s: %.1f ms with swaybg alone, %.1f ms with zelvan too\n", window, alone / 1e6, with / 1e6
  printf "  sway CPU per figure (about one a second): %.2f ms\n", (with - alone) / 1e6 / window
}'

# The window of its own, native (no DISPLAY): its size once its figure is on show, and the
# side of that figure's box (from a screenshot, the window being all of the output).
window_rss() {
  start_sway_client "$runtime" none "$work/window.log" "$zelvan" -delay 1 "$@"
  local pid=$client_pid
  pause 3
  kill -STOP "$pid"
  if ended "$pid"; then
    note "zelvan's window ended:"
    cat "$work/window.log" >&2
    exit 1
  fi
  window_kb=$(read_size "$pid" VmRSS)
  as_sway_user "$runtime" grim -t ppm - >"$work/window.ppm"
  read -r window_box_width window_box_height < \
    <(convert "$work/window.ppm" -fuzz 5% -trim -format '%w %h\n' info:)
  stop "$pid"
}
stop "$client"
stop "$swaybg"
window_rss
big_rss=$window_kb
big_side=$((window_box_width > window_box_height ? window_box_width : window_box_height))
as_sway_user "$runtime" swaymsg 'for_window [app_id="org.example.zelvan"] floating enable' >/dev/null
window_rss -geometry 160x120
small_rss=$window_kb
window_bound=$((small_rss + 2 * big_side * big_side * 4 / 1024))

echo "Its own window on Wayland without X, same output"
printf '  %-40s %10s\n' "" "VmRSS kB"
printf '  %-40s %10s\n' "zelvan, floating 160x120" "$small_rss"
printf '  %-40s %10s\n' "zelvan, tiled 1920x1080 (3840x2160 px)" "$big_rss"
printf '  %-40s %10s\n' "small + two buffers of ${big_side}x${big_side}" "$window_bound"
awk -v b="$big_rss" -v s="$small_rss" 'BEGIN { printf "  tiled / floating: %.2fx\n", b / s }'
