#!/usr/bin/env bash
# Takes the README's screenshots from real runs of the wizard against its
# built-in simulated tester, in an X server (Xvfb) with a window manager
# (openbox), so that the window frame and title are on them. Presses the keys
# a user would (xdotool) and saves PNGs (ImageMagick's import) into
# docs/screenshots/:
#   port-page.png        the port page: simulator preselected, package details
#   identification.png   the identification with a positive verdict
#   boot-question.png    the boot loader question
#   upgrade-stream.png   the upgrade page mid-stream at line rate (--sim-line-rate)
#   complete.png         "Firmware update complete"
#   failure.png          a failure end state (the tester rings the bell mid-stream)
# Installs what it needs first (scripts/bootstrap.sh). About ten minutes (the
# line-rate stream takes most of them).
set -euo pipefail
unset QT_QPA_PLATFORM  # the wizard is shown on the X server started below
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target zq-upgrade
out=$PWD/docs/screenshots
mkdir -p "$out"

work=$(mktemp -d)
# The runs' upgrade history stays with them, out of the user's own.
export XDG_DATA_HOME=$work/data
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {  # seconds description command...
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if ((SECONDS >= deadline)); then
      echo "screenshots: waited ${seconds}s for: $what" >&2
      exit 1
    fi
    sleep 0.1
  done
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 "the X server" test -s "$work/display"
export DISPLAY=":$(head -1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

window=""
# Starts the wizard (a copy: it keeps its settings beside its executable).
start() {
  cp build/bin/zq-upgrade "$work/zq-upgrade"
  "$work/zq-upgrade" "$@" >"$work/gui.out" 2>&1 &
  wizard=$!
  pids+=($wizard)
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^ZQ Firmware Upgrade Wizard$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool windowactivate --sync "$window" 2>/dev/null || true
}
stop() {
  kill "$wizard" 2>/dev/null || true
  wait "$wizard" 2>/dev/null || true
}

# A button's label is black when it is enabled, grey when not.
enabled() {  # back | next
  local x=$((WIDTH - 223))
  [[ $1 == next ]] && x=$((WIDTH - 137))
  import -window "$window" "$work/state.png" 2>/dev/null || return 1
  local label
  label=$(convert "$work/state.png" -crop 40x12+$((x - 20))+$((HEIGHT - 27)) -colorspace Gray -format '%[fx:minima]' info:)
  awk -v l="$label" 'BEGIN { exit !(l < 0.2) }'
}
shot() {  # name [window]
  import -frame -window "${2:-$window}" "$out/$1.png"
  echo "screenshots: $out/$1.png"
}

# The demonstration tester at line rate: every page, the question, the stream.
start --simulate --sim-line-rate
wait_for 10 "the port page" enabled next
sleep 0.5
shot port-page
xdotool key --window "$window" Return
wait_for 30 "the identification" enabled back
sleep 0.3
shot identification
xdotool key --window "$window" Return
# The question is a window of the wizard's title that is not the wizard.
question_shown() {
  [[ -n $(xdotool search --onlyvisible --name '^ZQ Firmware Upgrade Wizard$' 2>/dev/null | grep -vx "$window") ]]
}
wait_for 60 "the boot loader question" question_shown
sleep 0.3
import -window root -crop "$((WIDTH + 20))x$((HEIGHT + 50))+$((X - 10))+$((Y - 35))" +repage "$out/boot-question.png"
echo "screenshots: $out/boot-question.png"
xdotool key Return  # Yes
# The boot loader stage, then well into the main firmware's stream.
sleep 45
shot upgrade-stream
wait_for 900 "Firmware update complete" enabled next
sleep 0.3
shot complete
stop

# A tester that rings the bell at the 1000th line: the failure end state.
start --simulate=bell
wait_for 10 "the port page" enabled next
xdotool key --window "$window" Return
wait_for 30 "the identification" enabled back
xdotool key --window "$window" Return
wait_for 120 "the failure end state" enabled back
sleep 0.3
shot failure
stop
ls -l "$out"
