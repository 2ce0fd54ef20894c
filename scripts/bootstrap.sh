#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the wizard needs.
# Idempotent: when everything is already there it only checks and returns.
set -euo pipefail

packages=(
  build-essential   # g++ 12, make
  cmake ninja-build pkg-config
  qt6-base-dev      # Qt 6 Widgets: the wizard's GUI backend
  libudev-dev       # serial port discovery and hot-plug
  libgtest-dev libgmock-dev  # the test suite
  nlohmann-json3-dev  # --json output of the console front end
  clang-format      # formatting check
  srecord           # srec_cat/srec_info: the image checker's cases are checked against them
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
