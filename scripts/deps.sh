# Sourced by the scripts: the Debian packages they need, and a function that installs
# those of them that are missing.
# Usage: . scripts/deps.sh; install_missing_packages "${build_packages[@]}" ...
# shellcheck shell=bash disable=SC2034  # the lists are used by the scripts that source this

# Building and running: the compiler, X (and XCB on Xlib's connection) and Wayland libraries
# (with wayland-scanner and the protocol descriptions for Wayland, and xkbcommon and libdecor
# for the program's own window there), libpng for the icons drawn at build time, and for a
# run without $DISPLAY a private Xvfb, xwd (x11-apps) and ImageMagick for the screenshot.
build_packages=(g++ cmake pkg-config make libx11-dev libxt-dev libxmu-dev libxrandr-dev
  libxinerama-dev libxfixes-dev libxext-dev libx11-xcb-dev libxcb-shape0-dev libpng-dev
  libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev libdecor-0-dev xvfb x11-apps
  imagemagick)

# Testing: the test and benchmark libraries, the X server the tests start, the window
# managers, compositors, wallpaper setter and desktop of the desktop tests, weston with
# Xwayland, Xephyr (a screen that can be resized), sway with grim, swaybg and xhost
# (x11-xserver-utils) for root mode on Wayland, wtype (keys from a virtual keyboard),
# libdecor's cairo plugin (the own window's frame on weston) and kwin_wayland with a session
# bus (dbus-daemon's dbus-run-session) for the program without X, appres (x11-utils) and xrdb
# (x11-xserver-utils) for the app-defaults tests, the X-Resource library that finds the
# program's client to kill its connection (libxres-dev), what cpack needs for the package test
# (dpkg-shlibdeps from dpkg-dev, file), and what that test checks the package with: man
# (man-db), the validators of the launcher entry and the metainfo (desktop-file-utils,
# appstream) and systemd-analyze for the user unit (systemd).
test_packages=(libgtest-dev libxtst-dev libbenchmark-dev xvfb openbox twm ctwm picom xcompmgr
  hsetroot pcmanfm weston xwayland xserver-xephyr sway grim swaybg wtype libdecor-0-plugin-1-cairo
  kwin-wayland dbus-daemon x11-utils x11-xserver-utils libxres-dev dpkg-dev file man-db
  desktop-file-utils appstream systemd)

# Fuzzing (scripts/fuzz.sh): clang++ with its libFuzzer and sanitizer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)

# Linting (scripts/format.sh, scripts/tidy.sh, and the scripts' checks in CI): the two tools of
# clang's version 14 as the scripts call them (the unversioned packages are only links to
# these), and the checker of the shell scripts.
lint_packages=(clang-format-14 clang-tidy-14 shellcheck)

# Installs those of the given packages that are not installed yet; apt is only asked
# when something is missing, so that repeated runs stay quick and work offline.
install_missing_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # Another apt (unattended upgrades on a fresh machine) may hold the lock for a while.
  local wait_for_lock=(-o DPkg::Lock::Timeout=600)
  apt-get "${wait_for_lock[@]}" update -q
  apt-get "${wait_for_lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
}
