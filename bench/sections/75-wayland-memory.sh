# Section of bench/measure.sh: root mode's resident size beside swaybg on a headless sway at
# 3840x2160 and scale 2, sway's CPU per figure, and its own window's size there, tiled beside
# small (bench/wayland_memory.sh).
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh
bench_targets+=(zelvan zelvan_wayland)

measure_wayland_memory() {
  note "wayland memory: root mode beside swaybg, its own window tiled beside small, 3840x2160, scale 2"
  echo
  bench/wayland_memory.sh -b "$build_dir" -w "$root_window"
}
