#!/usr/bin/env bash
# Makes the README's animated picture from a real run: zelvan draws on the root window of
# a private 320x240 Xvfb with -delay 1, the screen is captured with xwd once each new
# figure is on it, and ImageMagick assembles the captures into a small looping GIF.
# Installs what is missing (Debian 12) and builds the program first.
# Usage: scripts/animate.sh [output GIF, default docs/zelvan.gif]
# Environment: BUILD_DIR (default build), ZELVAN_FRAMES (figures captured, default 8).
set -euo pipefail
output=${1:-docs/zelvan.gif}
# An output path given relative to the caller's directory stays so.
[ "${output#/}" = "$output" ] && output=$PWD/$output
cd "$(dirname "$0")/.."
. scripts/deps.sh
. scripts/xvfb.sh
install_missing_packages "${build_packages[@]}"

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >&2
cmake --build "$build_dir" -j "$(nproc)" --target zelvan >&2
program=$build_dir/zelvan
frames=${ZELVAN_FRAMES:-8}
# IM6's convert; a convert found first on the PATH may be something else.
convert=/usr/bin/convert

start_scratch_display 320x240x24 || exit 1

capture() {
  xwd -root -silent -display "$display" >"$1"
}

# A checksum of the pixels in an xwd file. The colormap dump between the header and the
# pixels has bytes that change from one capture to the next, so it is left out.
pixels_sum() {
  local header_size colours
  header_size=$(od -An -tu4 --endian=big -j 0 -N 4 "$1")
  colours=$(od -An -tu4 --endian=big -j 76 -N 4 "$1")
  tail -c +$((header_size + colours * 12 + 1)) "$1" | md5sum
}

# The screen before zelvan starts, so that it is never taken for a figure.
capture "$work/poll.xwd"
accepted=$(pixels_sum "$work/poll.xwd")
DISPLAY=$display "$program" -root -delay 1 &
zelvan_pid=$!

# Polls the screen ten times a second. A new figure is drawn at once and then stays a
# second, so a capture is kept when it equals the one before it (the drawing is finished)
# and differs from the last one kept (it is a new figure).
previous=$accepted
count=0
polls=0
while [ "$count" -lt "$frames" ]; do
  kill -0 "$zelvan_pid" 2>/dev/null || { echo "animate.sh: zelvan ended early" >&2; exit 1; }
  # A figure a second is expected; 30 seconds each allows for a very slow machine.
  polls=$((polls + 1))
  if [ "$polls" -gt $((frames * 300)) ]; then
    echo "animate.sh: only $count new figures in $((frames * 30)) seconds" >&2
    exit 1
  fi
  capture "$work/poll.xwd"
  current=$(pixels_sum "$work/poll.xwd")
  if [ "$current" = "$previous" ] && [ "$current" != "$accepted" ]; then
    count=$((count + 1))
    mv "$work/poll.xwd" "$work/$(printf 'frame%02d' "$count").xwd"
    accepted=$current
  fi
  previous=$current
  sleep 0.1
done

# One second a frame, as drawn; the frames have a few colours between them (black and a
# shade of red each) and the optimised layers keep only what changes.
mkdir -p "$(dirname "$output")"
"$convert" -delay 100 -loop 0 "$work"/frame*.xwd +dither -colors 16 -layers Optimize \
  "gif:$output"
echo "$output: $frames frames, $(stat -c %s "$output") bytes"
