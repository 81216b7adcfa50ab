#!/usr/bin/env bash
# Installs what is missing (Debian 12) and runs clang-tidy-14, with the checks of the
# committed .clang-tidy, over the sources of the program (xlib/ shell/ events/ desktop/ canvas/ wayland/
# resources/ visuals/ support/ surface/ hack/), the build-time tools of data/, the benchmarks, the fuzz targets and the
# tests' helpers that run programs and servers (tests/support/program.cpp,
# window_manager.cpp, x_server_launcher.cpp), in parallel; every finding is an error. The
# test cases are left out: with gtest's headers they cost about nine times the rest.
# Only a compile database is needed, so the build directory is configured, not built.
# Usage: scripts/tidy.sh [source file...]   (paths from the top of the tree; default: all
# of the above)
# Environment: TIDY_BUILD_DIR (default build-tidy).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# The benchmarks' library comes with the test packages, clang++ with the fuzzing ones.
install_missing_packages "${build_packages[@]}" "${test_packages[@]}" "${fuzz_packages[@]}" \
  "${lint_packages[@]}"

build_dir=${TIDY_BUILD_DIR:-build-tidy}
# clang++, as the fuzz targets need it; they bring the compile commands of fuzz/.
cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DZELVAN_FUZZ=ON -DBUILD_TESTING=ON >/dev/null
# The protocols' headers that wayland-scanner makes, which the Wayland code includes.
cmake --build "$build_dir" --target zelvan_wayland_protocols >/dev/null

sources=("$@")
if [ ${#sources[@]} -eq 0 ]; then
  mapfile -t sources < <(git ls-files 'xlib/*.cpp' 'shell/*.cpp' 'events/*.cpp' 'desktop/*.cpp' 'canvas/*.cpp' \
    'resources/*.cpp' 'visuals/*.cpp' 'support/*.cpp' 'surface/*.cpp' 'hack/*.cpp' 'wayland/*.cpp' 'data/*.cpp' \
    'bench/*.cpp' 'fuzz/*.cpp' tests/support/program.cpp tests/support/window_manager.cpp \
    tests/support/x_server_launcher.cpp tests/support/sway.cpp)
fi

# One clang-tidy per file, each writing a report of its own, so that parallel reports do not
# mix; a clean file's report is dropped.
reports=$build_dir/tidy-reports
rm -rf "$reports"
mkdir -p "$reports"
tidy_one() {
  local report=$2/${3//\//_}.txt
  clang-tidy-14 -p "$1" --quiet "$3" >"$report" 2>&1 && rm -f "$report"
}
export -f tidy_one
status=0
printf '%s\0' "${sources[@]}" |
  xargs -0 -n 1 -P "$(nproc)" bash -c 'tidy_one "$@"' _ "$build_dir" "$reports" || status=$?

failed=0
for report in "$reports"/*.txt; do
  [ -e "$report" ] || continue
  failed=$((failed + 1))
  cat "$report" >&2
done
if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then
  echo "tidy: findings in $failed of ${#sources[@]} files" >&2
  exit 1
fi
echo "tidy: ${#sources[@]} files, no findings"
