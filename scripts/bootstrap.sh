#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the wizard needs.
# Idempotent: when everything is already there it only checks and returns.
# The Windows build's packages (mingw-w64, Wine, GoogleTest's sources) are
# installed by scripts/windows.sh, which scripts/test.sh runs.
set -euo pipefail

packages=(
  build-essential   # g++ 12, make
  cmake ninja-build pkg-config
  qt6-base-dev      # Qt 6 Widgets: the wizard's GUI backend
  libudev-dev       # serial port discovery and hot-plug
  libgtest-dev libgmock-dev  # the test suite
  nlohmann-json3-dev  # --json output of the console front end
  libsqlite3-dev    # the upgrade history's database
  python3           # the history export test reads the CSV and JSON with Python's own readers
  clang-format      # formatting check
  # The Debian package and its test (scripts/deb_test.sh): dpkg-shlibdeps
  # finds the package's dependencies; the manual pages and the desktop entry
  # are checked before they are packaged.
  dpkg-dev
  groff-base man-db
  desktop-file-utils
  # The fuzz targets (scripts/fuzz.sh): clang++ with -fsanitize=fuzzer needs
  # libFuzzer and the sanitizer runtimes of compiler-rt.
  clang libclang-rt-dev
  umockdev libumockdev-dev  # emulated USB serial adapters: discovery, hot-plug and upgrade tests
  xvfb openbox xdotool  # the GUI end-to-end test: an X server, a window manager, clicks and keys
  # The screen reader's view (tests/gui/atspi_e2e.sh): a D-Bus session with
  # the accessibility bus, read from Python.
  dbus at-spi2-core python3-pyatspi
  imagemagick       # screenshots (import) and the GUI test's repaint check
  srecord           # srec_cat/srec_info: the image checker's cases are checked against them
  gdb               # the test rig's watchdog prints every thread's stack of a test that hangs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "bootstrap: missing packages: ${missing[*]}; run as root or install them" >&2
    exit 1
  fi
  echo "bootstrap: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
