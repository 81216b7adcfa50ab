# Sourced by the scripts: installs the Debian packages that building, running
# and testing need, asking apt only for those that are missing.
packages=(g++ cmake pkg-config make libx11-dev libxt-dev libxmu-dev libxtst-dev
  libgtest-dev libbenchmark-dev xvfb x11-apps xauth xdotool imagemagick
  # testing, scripts/fuzz.sh: clang++ and its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev)

install_missing_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
}
