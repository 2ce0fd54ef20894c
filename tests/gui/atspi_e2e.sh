#!/usr/bin/env bash
# What a screen reader finds in the wizard: the wizard and its simulated
# tester (--simulate demo) on a real X server (Xvfb), in a D-Bus session of
# their own with the accessibility bus (at-spi2-core); atspi_walk.py walks the
# pages through AT-SPI and fails on a control without a role or a name.
#
#   atspi_e2e.sh BIN_DIR
#
# Exit status 77 (skipped) when Xvfb, dbus-run-session, the accessibility bus
# or Python's pyatspi is missing (scripts/bootstrap.sh installs them).
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3  # pyatspi is a Debian package: the system's Python
for tool in Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/bootstrap.sh)"; exit 77; }
done
[[ -e /usr/share/dbus-1/services/org.a11y.Bus.service ]] ||
  { echo "skipped: the accessibility bus (at-spi2-core) is not installed (scripts/bootstrap.sh)"; exit 77; }
"$python" -c 'import pyatspi' 2>/dev/null ||
  { echo "skipped: python3-pyatspi is not installed (scripts/bootstrap.sh)"; exit 77; }

if [[ -z ${ZQ_ATSPI_INSIDE:-} ]]; then
  # The session bus, the accessibility bus and its registry end with the run.
  ZQ_ATSPI_INSIDE=1 exec dbus-run-session -- bash "$0" "$bin" 2>&1
fi

# The toolkit runs on the X server, and talks to the accessibility bus
# whether or not a screen reader has asked for it.
unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 10))
until [[ -s $work/display ]]; do
  ((SECONDS < deadline)) || { echo "FAIL: no X server within 10 s"; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -1 "$work/display")"
# The wizard keeps its settings beside its executable, its history in the
# data folder: both in the test's folder.
export XDG_DATA_HOME=$work/data
cp "$bin/zq-upgrade" "$work/zq-upgrade"
"$work/zq-upgrade" --simulate demo >"$work/gui.out" 2>&1 &
pids+=($!)
timeout 25 "$python" "$here/atspi_walk.py" zq-upgrade
status=$?
((status == 0)) || { echo "--- wizard:"; cat "$work/gui.out"; }
exit "$status"
