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

work=$(mktemp -d)
xvfb_pid=
zelvan_pid=
cleanup() {
  # Only the two processes started here are stopped.
  if [ -n "$zelvan_pid" ]; then kill "$zelvan_pid" 2>/dev/null || true; wait "$zelvan_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display itself and writes its number once it accepts clients.
: >"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 640x480x24 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
number=
for _ in $(seq 200); do
  # read succeeds only once the whole line, newline included, is there.
  if read -r number <"$work/display"; then break; fi
  number=
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if ! [[ $number =~ ^[0-9]+$ ]]; then
  echo "run.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
display=:$number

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
