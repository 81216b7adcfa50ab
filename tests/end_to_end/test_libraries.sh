#!/usr/bin/env bash
# Test of what the built program and its Wayland module load at run time: the C libraries of
# X, Wayland and the system, never a C++ runtime (libstdc++, libc++, libc++abi) nor libgcc_s,
# which would cost every run their start-up time and resident memory. Reads the NEEDED
# entries of each file's dynamic section.
# Usage: tests/end_to_end/test_libraries.sh FILE...
set -euo pipefail

fail() {
  echo "test_libraries: $*" >&2
  exit 1
}

[ $# -gt 0 ] || fail "no file to check"
for file in "$@"; do
  # A file that is missing or no ELF object fails here, rather than passing with no entries.
  dynamic=$(LC_ALL=C readelf --dynamic --wide "$file") || fail "readelf cannot read $file"
  grep -q '(NEEDED)' <<<"$dynamic" || fail "$file names no library it needs"
  needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  runtime=$(grep -E '^lib(stdc\+\+|c\+\+|c\+\+abi|gcc_s)\.so' <<<"$needed" || true)
  [ -z "$runtime" ] ||
    fail "$(basename "$file") needs ${runtime//$'\n'/, } at run time (all it needs: ${needed//$'\n'/ })"
  echo "test_libraries: $(basename "$file") needs ${needed//$'\n'/ }"
done
