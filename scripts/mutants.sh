#!/usr/bin/env bash
# Mutation check, run by hand: makes each one-line change of the list below in a scratch copy
# of the tree, one at a time, builds, runs the whole test suite, and prints which changes
# the suite did not catch. Every change here breaks a behaviour on purpose; a survivor
# means a test is missing or too weak.
# Usage: scripts/mutants.sh [pattern]   (only the mutants whose name contains pattern)
# Environment: MUTANTS_DIR (the scratch copy, default a new temporary directory).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing_packages "${build_packages[@]}" "${test_packages[@]}"

# name#file#text#replacement: the first occurrence of text is replaced.
mutants=(
  "sleep does not sleep#support/delay.cpp#select(0, nullptr, nullptr, nullptr, &timeout);#(void)timeout;"
  "two cells do not force mono#shell/window.cpp#return mono || cells <= 2;#return mono;"
  "border colour of its own class#shell/window.cpp#\"borderColor\", \"Foreground\"#\"borderColor\", \"BorderColor\""
  "seed without the process id#support/random.cpp#1003u * static_cast<uint32_t>(process_id)#0u"
  "toolkit's event mask dropped#shell/window.cpp#attributes.your_event_mask | KeyPressMask#KeyPressMask"
  "wait on the time of day#support/delay.cpp#clock_gettime(CLOCK_MONOTONIC, &now);#clock_gettime(CLOCK_REALTIME, &now);"
  "no repaint on exposure#shell/events.cpp#return !synthetic && event->xexpose.count == 0;#return 0;"
  "ignored events kept in the queue#shell/events.cpp#return is_acted_on(event) ? True : False;#return True;"
  "every unknown message reported#shell/events.cpp#if (reporting_over || was_reported(kind)) return;#if (reporting_over) return;"
  "control bytes written raw#support/text.cpp#if (p[0] < 0x80) return p[0] >= 0x20 && p[0] != 0x7f;#if (p[0] < 0x80) return 1;"
  "host window's end reported as an error#shell/startup.cpp#(error->error_code == BadWindow || error->error_code == BadDrawable))#(error->error_code == BadWindow && 0))"
  "unusable virtual roots taken#shell/window.cpp#return !gone && status && attributes.c_class == InputOutput &&#return !gone && status &&"
  "low power makes one step a wait#hack/animation.cpp#static_cast<uint64_t>((end - begin + period - 1) / period)#1"
  "fallback colour freed#hack/animation.cpp#if (*current_owned) XFreeColors#XFreeColors"
  "unreadable delay means no wait#hack/animation.cpp#constexpr int default_delay = 5;#constexpr int default_delay = 0;"
  "window id errors ignored#shell/startup.cpp#&id) < 0) exit(1);#&id) < 0) id = 0;"
)

work=${MUTANTS_DIR:-$(mktemp -d)}
echo "mutants: scratch copy in $work" >&2
# The tracked files as they are now, uncommitted changes included.
mkdir -p "$work/src"
git ls-files -z | xargs -0 cp --parents -t "$work/src"
cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null

survivors=()
for mutant in "${mutants[@]}"; do
  IFS='#' read -r name file text replacement <<<"$mutant"
  if [ -n "${1:-}" ] && [[ $name != *"$1"* ]]; then continue; fi
  target=$work/src/$file
  cp "$target" "$work/original"
  if ! TEXT=$text REPLACEMENT=$replacement perl -0pi -e \
    's/\Q$ENV{TEXT}\E/$ENV{REPLACEMENT}/ or die "not found\n"' "$target"; then
    echo "mutants: $name: the text is not in $file; the list is out of date" >&2
    exit 1
  fi
  if ! cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1; then
    verdict="killed (does not build)"
  elif ctest --test-dir "$work/build" -j "$(nproc)" --timeout 300 >"$work/test.log" 2>&1; then
    verdict="SURVIVED"
    survivors+=("$name")
  else
    verdict="killed by $(grep -oE '[0-9]+ - test_[a-z_]+' "$work/test.log" | sed 's/^[0-9]* - //' | tr '\n' ' ')"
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
