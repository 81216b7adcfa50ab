# Sourced by the scripts: a private Xvfb on a display number that it picks itself.
# Usage: . scripts/xvfb.sh; start_private_xvfb DIR GEOMETRY [COMMAND-PREFIX...]
# Starts Xvfb with one screen of GEOMETRY (such as 640x480x24), its log in DIR, behind the
# optional prefix (nice, env...), and waits up to 30 s until it accepts clients. Sets
# xvfb_pid (also when it fails, so that the caller can stop it) and xvfb_display (":N");
# on failure prints the server's log and returns 1.
# shellcheck shell=bash
start_private_xvfb() {
  local dir=$1 geometry=$2 pipe log number= fd
  shift 2
  pipe=$(mktemp -u "$dir/display.XXXXXX")
  log=$pipe.log
  # Xvfb writes its display number to the pipe once it accepts clients. The pipe is held
  # open for reading and writing here, so that neither side's open waits for the other.
  mkfifo "$pipe"
  exec {fd}<>"$pipe"
  "$@" Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$geometry" 3>"$pipe" >"$log" 2>&1 &
  xvfb_pid=$!
  read -r -t 30 -u "$fd" number || true
  exec {fd}<&-
  rm -f "$pipe"
  if ! [[ $number =~ ^[0-9]+$ ]]; then
    echo "${0##*/}: Xvfb did not start:" >&2
    cat "$log" >&2
    return 1
  fi
  xvfb_display=:$number
}

# Stops and reaps a process that this script started, if there is one (an empty PID is
# none).
stop_started() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
