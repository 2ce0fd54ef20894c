#!/usr/bin/env bash
# What a screen reader finds in the wizard: the wizard and its simulated
# tester (--simulate demo) on a real X server (Xvfb), in a D-Bus session of
# their own with the accessibility bus (at-spi2-core); atspi_walk.py walks the
# pages through AT-SPI and fails on a control without a role or a name.
#
#   atspi_e2e.sh BIN_DIR [CASE]
#
# Without a case, atspi_walk.py walks the pages. A case runs an upgrade to its
# end state, which end_state.py checks (the status, the info text, the reason
# line in the log, the bar's position and colour) before it ends the wizard;
# the wizard's exit status must then be the case's:
#   complete     demo, both stages: "Firmware update complete", status 0
#   hipotfail    the Hipot transfer never says "successful": failed, status 1
#   bootbell     a bell in the boot loader image: failed, status 1
#   noboot       no boot prompt: stopped before any stage, status 1
#   unconfirmed  the power goes during the main image's install: status 5
#   cancel       Cancel at 5 % of the main image (the bell profile, whose
#                bell comes at 11 %), at the line's rate: aborted, status 2
# With ZQ_SCREENSHOT_DIR set, the end pages of complete, bootbell, noboot and
# unconfirmed are saved there (end-CASE.png: docs/screenshots/ for the README).
#
# Exit status 77 (skipped) when Xvfb, dbus-run-session, the accessibility bus
# or Python's pyatspi is missing (scripts/bootstrap.sh installs them).
set -uo pipefail
bin=$1
case_name=${2:-walk}
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3  # pyatspi is a Debian package: the system's Python
for tool in Xvfb dbus-run-session import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/bootstrap.sh)"; exit 77; }
done
[[ -e /usr/share/dbus-1/services/org.a11y.Bus.service ]] ||
  { echo "skipped: the accessibility bus (at-spi2-core) is not installed (scripts/bootstrap.sh)"; exit 77; }
"$python" -c 'import pyatspi' 2>/dev/null ||
  { echo "skipped: python3-pyatspi is not installed (scripts/bootstrap.sh)"; exit 77; }

if [[ -z ${ZQ_ATSPI_WORK:-} ]]; then
  # The session bus, the accessibility bus and its registry end with the run;
  # the accessibility bus's socket is in the run's own folder, so that runs
  # side by side do not meet.
  ZQ_ATSPI_WORK=$(mktemp -d)
  export ZQ_ATSPI_WORK XDG_RUNTIME_DIR=$ZQ_ATSPI_WORK/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  exec dbus-run-session -- bash "$0" "$bin" "$case_name" 2>&1
fi

# The toolkit runs on the X server, and talks to the accessibility bus
# whether or not a screen reader has asked for it.
unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
work=$ZQ_ATSPI_WORK
pids=()
cleanup() {
  local pid deadline
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  # A wizard that a stop signal only asks to cancel (a stage still running)
  # is ended after 5 s.
  deadline=$((SECONDS + 5))
  for pid in "${pids[@]}"; do
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
  done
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
simulate=(--simulate=demo)
status_wanted=0
case $case_name in
  walk | complete) ;;
  hipotfail | bootbell | noboot | deadline) simulate=(--simulate="$case_name") status_wanted=1 ;;
  unconfirmed) simulate=(--simulate=installdies) status_wanted=5 ;;
  cancel) simulate=(--simulate=bell --sim-line-rate) status_wanted=2 ;;
  *) echo "unknown case $case_name" >&2; exit 64 ;;
esac
"$work/zq-upgrade" "${simulate[@]}" >"$work/gui.out" 2>&1 &
wizard=$!
pids+=($wizard)
if [[ $case_name == walk ]]; then
  timeout 25 "$python" "$here/atspi_walk.py" zq-upgrade
  status=$?
else
  # deadline: the install wait runs its whole 60 s.
  timeout "$([[ $case_name == deadline ]] && echo 140 || echo 80)" "$python" "$here/end_state.py" zq-upgrade "$case_name"
  status=$?
  if ((status == 0)); then
    deadline=$((SECONDS + 10))
    while kill -0 "$wizard" 2>/dev/null; do
      ((SECONDS < deadline)) || { echo "FAIL: the wizard did not end"; status=1; break; }
      sleep 0.05
    done
    wait "$wizard"
    ended=$?
    ((ended == status_wanted)) || { echo "FAIL: the wizard ended with status $ended, not $status_wanted"; status=1; }
    # The history judges the run as the GUI's exit status does (noboot: no
    # stage started, so nothing was recorded).
    recorded=$(DISPLAY= "$work/zq-upgrade" --history --json 2>/dev/null | head -1 |
      "$python" -c 'import json, sys; print(json.loads(sys.stdin.read())["exit_status"])' 2>/dev/null)
    expected=$ended
    [[ $case_name == noboot ]] && expected=""
    [[ $recorded == "$expected" ]] || { echo "FAIL: the history recorded exit status '$recorded', not '$expected'"; status=1; }
    if [[ $case_name == cancel ]]; then
      # The page's log, with its reason line, is kept in the history.
      DISPLAY= "$work/zq-upgrade" --history --json 2>/dev/null | grep -q 'The main firmware stage was cancelled after' ||
        { echo "FAIL: no reason line in the history's log"; status=1; }
    fi
    ((status == 0)) && echo "PASS: $case_name: end state, reason line, bar, info text and exit status $ended"
  fi
fi
((status == 0)) || { echo "--- wizard:"; cat "$work/gui.out"; }
exit "$status"
