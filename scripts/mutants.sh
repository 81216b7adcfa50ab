#!/usr/bin/env bash
# Mutation check, run by hand: makes each one-line change of scripts/mutants.list in a
# scratch copy of the tree, one at a time, builds, runs the tests of the changed file's room,
# and the whole suite where those pass, and prints which changes the suite did not catch.
# Every change there breaks a behaviour on purpose; a survivor means a test is missing or
# too weak.
# Usage: scripts/mutants.sh [pattern]   (only the mutants whose name contains pattern)
# Environment: MUTANTS_DIR (the scratch copy, default a new temporary directory).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing_packages "${build_packages[@]}" "${test_packages[@]}"

# The tests tried first for a change in each room of the program (ctest -R patterns): the
# in-process ones where they reach the room, and the end-to-end runs of what the room does.
# A change that they miss is tried on the whole suite.
declare -A room_tests=(
  [xlib]='^server\.|^end_to_end\.(faults|hostile|root|sight|covered|desktops|startup)'
  [support]='^(unit|server)\.|^end_to_end\.waiting'
  [resources]='^(unit|server)\.'
  [visuals]='^(unit|server)\.|^end_to_end\.visuals'
  [canvas]='^(unit|server)\.'
  [surface]='^(unit|server)\.|^end_to_end\.(run_|root|desktops|hidden|sight|wayland|xwayland|native|hosts|faults|foreign)'
  [hack]='^(unit|server)\.|^end_to_end\.(waiting|hidden|run_)'
  [shell]='^(unit|server)\.|^end_to_end\.(run_|arguments|startup|ids|foreign|new_window|faults|fatal|hosts|server|app_defaults|icons|visuals|marks|events|hostile|native)'
  [events]='^server\.|^end_to_end\.(events|hostile|kinds|faults|run_|waiting|root_ends)'
  [desktop]='^unit\.|^server\.virtual_root|^end_to_end\.(root|desktops|monitors|covered|windows|hidden|unmapped|ctwm|openbox|twm|waiting|marks|faults|sight|kinds|hostile_two)'
  [wayland]='^end_to_end\.(wayland|xwayland|native)'
)

# The list, one change a line (see its opening lines); those whose name contains the pattern.
mutants=()
while IFS= read -r line; do
  [[ -z $line || $line == "#"* ]] && continue
  IFS='#' read -r name file _ <<<"$line"
  if [ -n "${1:-}" ] && [[ $name != *"$1"* ]]; then continue; fi
  mutants+=("$line")
done <scripts/mutants.list
if [ ${#mutants[@]} -eq 0 ]; then
  echo "mutants: no change in scripts/mutants.list is named like '${1:-}'" >&2
  exit 2
fi

work=${MUTANTS_DIR:-$(mktemp -d)}
echo "mutants: scratch copy in $work" >&2
# The tracked files as they are now, uncommitted changes included.
mkdir -p "$work/src"
git ls-files -z | xargs -0 cp --parents -t "$work/src"
cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null

# The tests of each change, and a check that each pattern still names some.
tests_of() {
  local file=$2 room
  if [ -n "$1" ]; then echo "$1"; return; fi
  room=${file%%/*}
  if [ -z "${room_tests[$room]:-}" ]; then
    echo "mutants: no tests are known for the room $room/ of $file" >&2
    exit 1
  fi
  echo "${room_tests[$room]}"
}
declare -A checked=()
for mutant in "${mutants[@]}"; do
  IFS='#' read -r name file text replacement tests <<<"$mutant"
  tests=$(tests_of "$tests" "$file")
  [ -z "${checked[$tests]:-}" ] || continue
  checked[$tests]=1
  listed=$(ctest --test-dir "$work/build" -N -R "$tests")
  if ! grep -q 'Test *#' <<<"$listed"; then
    echo "mutants: $name: no test matches '$tests'; the list or the room's tests are out of date" >&2
    exit 1
  fi
done

# The names of the first failed tests of a ctest log.
failed_in() { grep -oE '[0-9]+ - [a-z_]+\.[A-Za-z0-9_/]+' "$1" | sed 's/^[0-9]* - //' | head -3 | tr '\n' ' '; }

# Each change: its room's tests, and only where they all pass, the rest of the suite.
survivors=()
for mutant in "${mutants[@]}"; do
  IFS='#' read -r name file text replacement tests <<<"$mutant"
  tests=$(tests_of "$tests" "$file")
  target=$work/src/$file
  cp "$target" "$work/original"
  if ! TEXT=$text REPLACEMENT=$replacement perl -0pi -e \
    's/\Q$ENV{TEXT}\E/$ENV{REPLACEMENT}/ or die "not found\n"' "$target"; then
    echo "mutants: $name: the text is not in $file; the list is out of date" >&2
    exit 1
  fi
  if ! cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1; then
    verdict="killed (does not build)"
  elif ! ctest --test-dir "$work/build" -R "$tests" -j "$((2 * $(nproc)))" --timeout 300 \
    >"$work/test.log" 2>&1; then
    verdict="killed by $(failed_in "$work/test.log")"
  elif ctest --test-dir "$work/build" -E "$tests" -j "$((2 * $(nproc)))" --timeout 300 \
    >"$work/test.log" 2>&1; then
    verdict="SURVIVED"
    survivors+=("$name")
  else
    verdict="killed by $(failed_in "$work/test.log")(not by its room's tests)"
  fi
  printf '%-42s %s\n' "$name" "$verdict"
  cp "$work/original" "$target"
done
cmake --build "$work/build" -j "$(nproc)" >/dev/null

if [ ${#survivors[@]} -gt 0 ]; then
  echo "mutants: ${#survivors[@]} survived: ${survivors[*]}"
  exit 1
fi
echo "mutants: none of the list survives"
