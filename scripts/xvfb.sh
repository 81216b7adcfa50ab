# Sourced by the scripts: a private Xvfb on a display number that it picks itself.
# Usage: . scripts/xvfb.sh; start_private_xvfb DIR GEOMETRY [COMMAND-PREFIX...], or
# start_scratch_display GEOMETRY.
# Starts Xvfb with one screen of GEOMETRY (such as 640x480x24), its log in DIR, behind the
# optional prefix (nice, env...), and waits up to 30 s until it accepts clients. Sets
# xvfb_pid (also when it fails, so that the caller can stop it) and xvfb_display (":N");
# on failure prints the server's log and returns 1.
# shellcheck shell=bash
start_private_xvfb() {
  local dir=$1 geometry=$2 pipe log number='' fd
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

# For a script that runs zelvan on a display of its own: a scratch directory in work, a
# private Xvfb of GEOMETRY on display, and, when the script ends however it ends, zelvan
# (zelvan_pid, once the script sets it) and the server stopped and the directory removed.
start_scratch_display() {
  work=$(mktemp -d)
  xvfb_pid=
  zelvan_pid=
  trap stop_scratch_display EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  start_private_xvfb "$work" "$1" || return 1
  # shellcheck disable=SC2034 # for the caller
  display=$xvfb_display
}

stop_scratch_display() {
  # Only the two processes started here are stopped.
  stop_started "$zelvan_pid"
  stop_started "$xvfb_pid"
  rm -rf "$work"
}

# Stops and reaps a process that this script started, if there is one (an empty PID is
# none).
stop_started() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
