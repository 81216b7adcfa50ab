#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds zelvan and runs it with the given options.
# With $DISPLAY set it runs there until it is quit. Without one it runs for a few seconds
# on a private Xvfb, saves a PNG of that screen and prints the PNG's path.
# Usage: scripts/run.sh [zelvan options...]
# Environment: BUILD_DIR (default build), ZELVAN_SECONDS (time before the screenshot,
# default 3), ZELVAN_SCREENSHOT (the PNG, default out/zelvan.png).
set -euo pipefail
# A screenshot path given relative to the caller's directory stays so.
if [ -n "${ZELVAN_SCREENSHOT:-}" ] && [ "${ZELVAN_SCREENSHOT#/}" = "$ZELVAN_SCREENSHOT" ]; then
  ZELVAN_SCREENSHOT=$PWD/$ZELVAN_SCREENSHOT
fi
cd "$(dirname "$0")/.."
. scripts/deps.sh
. scripts/xvfb.sh
install_missing_packages "${build_packages[@]}"

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >&2
# Standard output carries only the screenshot's path; build progress goes to standard error.
cmake --build "$build_dir" -j "$(nproc)" --target zelvan >&2
program=$build_dir/zelvan

if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

seconds=${ZELVAN_SECONDS:-3}
screenshot=${ZELVAN_SCREENSHOT:-$PWD/out/zelvan.png}
# IM6's convert; a convert found first on the PATH may be something else.
convert=/usr/bin/convert

start_scratch_display 640x480x24 || exit 1

DISPLAY=$display "$program" "$@" &
zelvan_pid=$!
for _ in $(seq "$((seconds * 10))"); do
  kill -0 "$zelvan_pid" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$zelvan_pid" 2>/dev/null; then
  status=0
  wait "$zelvan_pid" || status=$?
  zelvan_pid=
  echo "run.sh: zelvan ended with status $status before the screenshot" >&2
  exit "$status"
fi

mkdir -p "$(dirname "$screenshot")"
xwd -root -silent -display "$display" | "$convert" xwd:- "png:$screenshot"
echo "$screenshot"
