#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, and runs every test through ctest.
# Usage: scripts/test.sh [extra cmake configure arguments...]
# Environment: BUILD_DIR (default build), ZELVAN_CXXFLAGS (extra compiler flags).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing_packages "${build_packages[@]}" "${test_packages[@]}"

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  ${ZELVAN_CXXFLAGS:+-DCMAKE_CXX_FLAGS="$ZELVAN_CXXFLAGS"} "$@"
cmake --build "$build_dir" -j "$(nproc)"
# Twice as many cases as cores at once: most of their time goes in waiting for the programs
# they run.
ctest --test-dir "$build_dir" --output-on-failure -j "$((2 * $(nproc)))" --timeout 300
