#!/usr/bin/env bash
# The Debian package as a user meets it: checks the manual pages and the
# desktop entry, builds the .deb from a built build folder (cpack -G DEB),
# installs it with apt-get, runs the installed programs from /usr/bin, and
# purges the package again. The machine is left as it was, also when a step
# fails midway: the package, and any dependency that its installation
# pulled in, are purged on the way out (trap). Runs inside a lock, so that
# two runs on one machine do not install and remove under each other.
#
# Usage: scripts/deb_test.sh [BUILD_DIR]   (default: build; needs root)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
package=zq-upgrade
# A whole simulated upgrade takes about 15 seconds.
run_timeout=120s

fail() {
  echo "deb_test: $*" >&2
  exit 1
}

if [[ $(id -u) -ne 0 ]]; then
  echo "deb_test: skipped: installing a package needs root"
  exit 0
fi

# The hand-written pages must render without a single warning.
for page in packaging/man/*.1; do
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [[ -z $warnings ]] || fail "$page: $warnings"
  man -l "$page" >/dev/null 2>&1 || fail "$page: man cannot show it"
done
desktop-file-validate packaging/zq-upgrade.desktop || fail "packaging/zq-upgrade.desktop is not valid"

rm -f "$build"/${package}_*.deb
cpack_output=$(cd "$build" && cpack -G DEB 2>&1) || fail "cpack -G DEB failed in $build: $cpack_output"
deb=$(ls "$build"/${package}_*.deb)
echo "deb_test: built $deb ($(stat -c %s "$deb") bytes)"

contents=$(dpkg-deb -c "$deb")
expected=(
  ./usr/bin/zq-upgrade
  ./usr/bin/zq-tester-sim
  ./usr/share/applications/zq-upgrade.desktop
  ./usr/share/icons/hicolor/32x32/apps/zq-upgrade.png
  ./usr/share/icons/hicolor/scalable/apps/zq-upgrade.svg
  ./usr/share/man/man1/zq-upgrade.1.gz
  ./usr/share/man/man1/zq-tester-sim.1.gz
)
[[ -f packaging/60-zq-upgrade.rules ]] && expected+=(./usr/lib/udev/rules.d/60-zq-upgrade.rules)
for file in "${expected[@]}"; do
  grep -q " $file\$" <<<"$contents" || fail "$file is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "deb_test: Depends: $depends"
for library in libc6 libqt6widgets6 libudev1; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library"
done

exec 9>/run/lock/zq-upgrade-deb-test.lock
flock -w 600 9 || fail "another package test holds the lock"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
  fail "$package is installed on this machine already; not touching it"
fi

work=$(mktemp -d)
# What the installation will add besides the package (new packages only, not
# upgrades: "Inst NAME (VERSION ...)"); only these are purged again, never
# something that another program installed meanwhile.
added=$(apt-get -s install "./$deb" 2>/dev/null | awk '/^Inst [^ ]+ \(/ { print $2 }' | grep -vx "$package" || true)
[[ -z $added ]] || echo "deb_test: the installation adds: $added"
cleanup() {
  local status=$?
  set +e
  apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "$package" >/dev/null 2>&1
  # Dependencies that the installation pulled in go too.
  if [[ -n $added ]]; then
    # shellcheck disable=SC2086
    apt-get purge -y -qq -o DPkg::Lock::Timeout=300 $added >/dev/null 2>&1
  fi
  rm -rf "$work"
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    echo "deb_test: $package is still installed" >&2
    status=1
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export DEBIAN_FRONTEND=noninteractive
# ./ makes apt-get take the file; it resolves the Depends from the archive.
apt_output=$(apt-get install -y -qq -o DPkg::Lock::Timeout=300 "./$deb" 2>&1) ||
  fail "apt-get install ./$deb failed: $apt_output"
echo "deb_test: installed"

# The installed programs, in a home of their own (the type-library record
# goes there) and without a display: the console runs.
installed() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" timeout "$run_timeout" "$@"
}
info=$(installed /usr/bin/zq-upgrade --package-info) || fail "/usr/bin/zq-upgrade --package-info failed"
grep -q '^Package version: ' <<<"$info" || fail "--package-info shows no version: $info"
grep -q '^Settings file: /' <<<"$info" || fail "--package-info names no settings file: $info"
installed /usr/bin/zq-tester-sim --help >/dev/null || fail "/usr/bin/zq-tester-sim --help failed"
output=$(installed /usr/bin/zq-upgrade --console --simulate --yes 2>&1) || fail "the simulated upgrade ended with $?: $output"
grep -q 'Exit status 0' <<<"$output" || fail "the simulated upgrade did not complete: $output"
[[ ! -e /usr/bin/ZQ.ini ]] || fail "the simulated port was saved into /usr/bin/ZQ.ini"
man -w zq-upgrade >/dev/null || fail "man does not find zq-upgrade(1)"
echo "deb_test: /usr/bin/zq-upgrade --package-info and --console --simulate --yes ran"

trap - EXIT
cleanup
