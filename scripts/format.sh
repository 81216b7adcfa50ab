#!/usr/bin/env bash
# Formats the tracked C++ sources with clang-format-14 and the committed .clang-format, or
# with --check only reports those that it would change, and exits non-zero if there are any.
# Installs what is missing (Debian 12).
# Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing_packages "${lint_packages[@]}"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
case "${1:-}" in
--check) clang-format-14 --dry-run -Werror "${sources[@]}" ;;
'') clang-format-14 -i "${sources[@]}" ;;
*)
  echo "usage: scripts/format.sh [--check]" >&2
  exit 2
  ;;
esac
