#!/usr/bin/env bash
# Test that the program's rooms include downwards only: the order is the line of the README's
# layout section that names the rooms from the lowest up; a file may include its own room's
# headers and the headers of the rooms below, never those of a room above, nor a header that
# is internal to another room (one whose opening line begins "// Inside ").
# Usage: tests/unit/test_include_order.sh SOURCE_DIR
set -euo pipefail

fail() {
  echo "test_include_order: $*" >&2
  exit 1
}

[ $# -eq 1 ] || fail "usage: test_include_order.sh SOURCE_DIR"
top=$1
order=$(grep -m1 -E '^    [a-z]+( < [a-z]+)+$' "$top/README.md") ||
  fail "README.md names no order of the rooms (an indented line: support < xlib < ...)"
read -ra rooms <<<"${order// < / }"
declare -A level
for i in "${!rooms[@]}"; do level[${rooms[$i]}]=$i; done

# Every room of the program (a folder with a header of its name) has its place in the order.
for header in "$top"/*/*.h; do
  room=$(basename "$(dirname "$header")")
  [ "$(basename "$header" .h)" = "$room" ] || continue
  [ -n "${level[$room]:-}" ] || fail "the room $room/ has no place in the README's order"
done

failures=0
for room in "${rooms[@]}"; do
  [ -d "$top/$room" ] || continue
  for path in "$top/$room"/*.h "$top/$room"/*.cpp "$top/$room"/*.c; do
    [ -f "$path" ] || continue
    file=${path#"$top"/}
    while read -r included; do
      to=${included%%/*}
      if [ "$to" = "$room" ] || [ -z "${level[$to]:-}" ]; then continue; fi
      if [ "${level[$to]}" -gt "${level[$room]}" ]; then
        why="goes up from $room/ to $to/"
      elif head -n 1 "$top/$included" 2>/dev/null | grep -q '^// Inside '; then
        why="reaches into the internals of $to/"
      else
        continue
      fi
      echo "test_include_order: $file includes \"$included\", which $why" >&2
      failures=$((failures + 1))
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\/[^"]*\)".*/\1/p' "$path")
  done
done
order=${order#"${order%%[! ]*}"}
[ "$failures" -eq 0 ] || fail "$failures includes against the order $order"
echo "test_include_order: every include goes down the order $order"
