#!/usr/bin/env bash
# Test of the Debian package: builds it from the build tree with cpack, unpacks it into a
# scratch root with dpkg -x, and checks what it installs: the program there (in /usr/games,
# section games) is hardened and stripped as Debian's own, needs no C++ library at run time
# and prints its usage text for -help on a private Xvfb; the manual
# page is there, compressed, and man renders it without a warning; the launcher entry and
# the metainfo pass their validators, and the entry's two actions start and stop the user
# unit of root mode, which is there, not enabled, and passes systemd-analyze verify where
# that can run; the icons are in the hicolor theme at the sizes the build made; the
# app-defaults file is the one the build made, and a conffile.
# Usage: tests/end_to_end/test_package.sh CPACK BUILD_DIR SOURCE_DIR VERSION VERSION_LINE
#        [HARDENED]   (1, the default: the build has Debian's hardening flags, as the package's
#        has; 0 for a build without them, such as a Debug build)
# Exits 77, which ctest counts as skipped, where the packaging tools are missing.
set -euo pipefail

cpack=$1
build_dir=$2
source_dir=$3
version=$4
version_line=$5
hardened=${6:-1}

missing=()
[ -x "$cpack" ] || missing+=(cpack)
# dpkg-shlibdeps computes the dependencies and cpack needs file to find the binaries;
# without them it would make a package that is not the real one. The others check it.
for tool in dpkg dpkg-deb dpkg-shlibdeps file readelf man desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "test_package: skipped, not found: ${missing[*]}" >&2
  exit 77
fi

. "$source_dir/scripts/xvfb.sh"
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  stop_started "$xvfb_pid"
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
dpkg-deb -e "$deb" "$work/control"
program=$root/usr/games/zelvan
[ -x "$program" ] || fail "the package has no /usr/games/zelvan"

# The page is gzip data and, uncompressed, the page in the sources.
page=$root/usr/share/man/man1/zelvan.1.gz
[ -f "$page" ] || fail "the package has no /usr/share/man/man1/zelvan.1.gz"
gzip -dc "$page" | cmp -s - "$source_dir/man/zelvan.1" ||
  fail "zelvan.1.gz is not the compressed manual page"

# troff's warnings (a macro it does not know, a bad escape) come on standard error.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$source_dir/man/zelvan.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns of the manual page: $warnings"

# The launcher entry and the metainfo, as in the sources. validate-tree also finds the entry
# that the metainfo names as its launchable.
id=org.example.zelvan
for file in usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml; do
  cmp -s "$root/$file" "$source_dir/data/${file##*/}" || fail "the package has no /$file as in data/"
done
desktop-file-validate "$root/usr/share/applications/$id.desktop" ||
  fail "desktop-file-validate rejects $id.desktop"
appstreamcli validate-tree --no-net "$root" >"$work/appstream" 2>&1 ||
  { cat "$work/appstream" >&2; fail "appstreamcli rejects the package's metainfo"; }

# The user unit, where the user's service manager finds the units of packages, and nothing
# that enables it: no link to it, no maintainer script.
unit=usr/lib/systemd/user/zelvan.service
cmp -s "$root/$unit" "$source_dir/data/zelvan.service" || fail "the package has no /$unit as in data/"
links=$(find "$root" -type l -name zelvan.service)
[ -z "$links" ] || fail "the package enables the unit: $links"
for script in preinst postinst prerm postrm; do
  [ ! -e "$work/control/$script" ] || fail "the package has a $script"
done 2>/dev/null
grep -qx 'WantedBy=graphical-session.target' "$root/$unit" ||
  fail "the unit is not wanted by graphical-session.target"
grep -qx 'ExecStart=zelvan -root' "$root/$unit" || fail "the unit does not run root mode"
grep -Eqx 'ExecSearchPath=(.*:)?/usr/games(:.*)?' "$root/$unit" ||
  fail "the unit does not look for the program in /usr/games"

# The entry's actions, in its order: root mode started through the unit, and stopped.
entry=$root/usr/share/applications/$id.desktop
actions=$(sed -n 's/^Actions=//p' "$entry")
[ "$actions" = "root;stop;" ] || fail "the launcher entry's actions are \"$actions\""
action_exec() { sed -n "/^\[Desktop Action $1\]/,/^\[/s/^Exec=//p" "$entry"; }
[ "$(action_exec root)" = "systemctl --user start zelvan.service" ] ||
  fail "the root action runs \"$(action_exec root)\""
[ "$(action_exec stop)" = "systemctl --user stop zelvan.service" ] ||
  fail "the stop action runs \"$(action_exec stop)\""

# systemd-analyze checks the unit as the user's service manager would read it, with the
# program it names found in the scratch root (it looks for a bare name only in the unit's
# search path, which must hold the program's folder). It needs a runtime folder of its own; without systemd, the check is skipped.
if command -v systemd-analyze >/dev/null; then
  mkdir -m 700 "$work/runtime"
  sed "s|^ExecStart=zelvan |ExecStart=$program |" "$root/$unit" >"$work/zelvan.service"
  verdict=0
  XDG_RUNTIME_DIR=$work/runtime systemd-analyze --user --man=no verify "$work/zelvan.service" \
    >"$work/verify" 2>&1 || verdict=$?
  if grep -q 'Failed to initialize manager' "$work/verify"; then
    echo "test_package: systemd-analyze verify skipped: $(head -n 1 "$work/verify")"
  elif [ "$verdict" -ne 0 ] || [ -s "$work/verify" ]; then
    cat "$work/verify" >&2
    fail "systemd-analyze verify finds fault with the unit"
  fi
else
  echo "test_package: systemd-analyze verify skipped: systemd-analyze not found"
fi

# The icon that the entry names, as the build made it at each size (a glob that matches
# nothing fails too).
for made in "$build_dir"/icons/*/apps/zelvan.png; do
  file=usr/share/icons/hicolor/${made#"$build_dir"/icons/}
  cmp -s "$root/$file" "$made" || fail "the package has no /$file as the build made it"
done

# Where Debian's toolkit reads app-defaults files, as the build made it, kept on upgrades.
app_defaults=/etc/X11/app-defaults/Zelvan
cmp -s "$root$app_defaults" "$build_dir/app-defaults/Zelvan" ||
  fail "the package has no $app_defaults as the build made it"
grep -qx "$app_defaults" "$work/control/conffiles" || fail "$app_defaults is no conffile"

# What the program links at run time: the C libraries of X and the system, no C++ library.
# Root mode on Wayland loads it from lib/zelvan/modules beside the program's bin.
module=$root/usr/lib/zelvan/modules/zelvan-wayland.so
[ -f "$module" ] || fail "the package has no /usr/lib/zelvan/modules/zelvan-wayland.so"
readelf -d "$module" | grep -q 'NEEDED.*libwayland-client' ||
  fail "the Wayland module does not load the Wayland library"

# Stripped as Debian strips its own, neither .comment nor .note; and, where the build has the
# hardening flags, relocations read-only (relro) and bound at start-up (bindnow), and the
# program's fortified calls and stack protector.
for elf in "$program" "$module"; do
  if grep -Eq '\] \.(comment|note) ' <<<"$(readelf -SW "$elf")"; then
    fail "${elf#"$root"} keeps a .comment or .note section"
  fi
  [ "$hardened" = 1 ] || continue
  grep -q 'BIND_NOW' <<<"$(readelf -dW "$elf")" || fail "${elf#"$root"} is not linked with -z now"
  grep -q 'GNU_RELRO' <<<"$(readelf -lW "$elf")" || fail "${elf#"$root"} is not linked with -z relro"
done
if [ "$hardened" = 1 ]; then
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q '__[a-z]*printf_chk' <<<"$symbols" || fail "the program calls no fortified function"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "the program has no stack protector"
else
  echo "test_package: a build without the hardening flags: they are not looked for"
fi
section=$(dpkg-deb -f "$deb" Section)
[ "$section" = games ] || fail "the package's section is $section, not games"

needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if grep -E '^lib(stdc\+\+|c\+\+|c\+\+abi)\.' <<<"$needed" >/dev/null; then
  fail "the program needs a C++ library at run time: ${needed//$'\n'/ }"
fi

# The toolkit opens the display before the usage text is printed.
start_private_xvfb "$work" 640x480x24 || fail "Xvfb did not start"
number=${xvfb_display#:}

# -help prints and exits at once; the bound only keeps a hung program from hanging the test.
status=0
DISPLAY=:$number timeout 60 "$program" -help >"$work/usage" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/usage" >&2; fail "zelvan -help exited with status $status"; }
first_line=$(head -n 1 "$work/usage")
[ "$first_line" = "$version_line" ] || { cat "$work/usage" >&2; fail "unexpected usage text"; }
echo "test_package: $(basename "$deb") installs a working zelvan and its manual page"
