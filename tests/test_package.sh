#!/usr/bin/env bash
# Test of the Debian package: builds it from the build tree with cpack, unpacks it into a
# scratch root with dpkg -x, and checks what it installs: the program there prints its
# usage text for -help on a private Xvfb, and the manual page is there, compressed.
# Usage: tests/test_package.sh CPACK BUILD_DIR SOURCE_DIR VERSION
# Exits 77, which ctest counts as skipped, where the packaging tools are missing.
set -euo pipefail

cpack=$1
build_dir=$2
source_dir=$3
version=$4

missing=()
[ -x "$cpack" ] || missing+=(cpack)
# dpkg-shlibdeps computes the dependencies and cpack needs file to find the binaries;
# without them it would make a package that is not the real one.
for tool in dpkg dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "test_package: skipped, not found: ${missing[*]}" >&2
  exit 77
fi

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "test_package: $*" >&2
  exit 1
}

# The package goes to a scratch directory, leaving any made by hand in the build tree alone.
if ! (cd "$build_dir" && "$cpack" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
deb=$work/out/zelvan_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$work/out")"

root=$work/root
dpkg -x "$deb" "$root"
program=$root/usr/bin/zelvan
[ -x "$program" ] || fail "the package has no /usr/bin/zelvan"

# The page is gzip data and, uncompressed, the page in the sources.
page=$root/usr/share/man/man1/zelvan.1.gz
[ -f "$page" ] || fail "the package has no /usr/share/man/man1/zelvan.1.gz"
gzip -dc "$page" | cmp -s - "$source_dir/man/zelvan.1" ||
  fail "zelvan.1.gz is not the compressed manual page"

# The toolkit opens the display before the usage text is printed. Xvfb picks a free
# display and writes its number to the pipe once it accepts clients; the pipe is opened
# for reading and writing so that neither side blocks in open if the other never comes.
mkfifo "$work/display"
exec {display_fd}<>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 640x480x24 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# Generous: Xvfb is up within a second, but machines running tests in parallel are slow.
number=
read -r -t 30 -u "$display_fd" number || true
if ! [[ $number =~ ^[0-9]+$ ]]; then
  cat "$work/xvfb.log" >&2
  fail "Xvfb did not start"
fi

# -help prints and exits at once; the bound only keeps a hung program from hanging the test.
status=0
DISPLAY=:$number timeout 60 "$program" -help >"$work/usage" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/usage" >&2; fail "zelvan -help exited with status $status"; }
expected="Zelvan: from the Vesperine 3.08 distribution (15-Mar-99.)"
first_line=$(head -n 1 "$work/usage")
[ "$first_line" = "$expected" ] || { cat "$work/usage" >&2; fail "unexpected usage text"; }
echo "test_package: $(basename "$deb") installs a working zelvan and its manual page"
