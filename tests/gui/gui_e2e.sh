#!/usr/bin/env bash
# The wizard as a desktop user meets it: a real X server (Xvfb) with a window
# manager (openbox), clicks and keys from xdotool, the simulated tester
# (zq-tester-sim --verbose) on a pseudo-terminal, whose report on standard
# error says what the wizard made the tester do.
#
#   gui_e2e.sh BIN_DIR CASE
#
# doubleclick  a double-click on Next on the port page shows the identification
#              report and starts no upgrade
# repaint      during a stage start against a tester that never shows its boot
#              prompt, a Cancel click and an exposure: the window is painted
#              again within 100 ms
# upgrade      a whole upgrade (boot loader question answered Yes) to
#              "Firmware update complete"; Finish ends the program with status 0
# cancelscan   a click on Cancel while the identification page probes a silent
#              tester; escapescan, closescan: Escape, the window manager's close
#              (Alt+F4) instead; the wizard ends when the probe is over
# cancelstart  a click on Cancel while the upgrade page's stage start brings
#              the tester to its boot loader; cancelhipot: while it readies the
#              Hipot load. The wizard ends, and the tester's firmware is never
#              erased
# history      the recovery drill: an upgrade whose tester's cable comes off in
#              the main stream ends in the failure state; the tester back
#              without an image, a second run's identification says that the
#              last upgrade did not finish, and the upgrade ends complete; the
#              history window (--history) lists both records. With
#              ZQ_SCREENSHOT_DIR set, the identification and the window are
#              saved there (docs/screenshots/ for the README)
#
# Exit status 77 (skipped) when Xvfb, openbox, xdotool or ImageMagick is missing.
set -uo pipefail
# The test suite runs the toolkit offscreen; this test needs the X server.
unset QT_QPA_PLATFORM
bin=$1
case_name=$2
for tool in Xvfb openbox xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/bootstrap.sh)"; exit 77; }
done

work=$(mktemp -d)
pids=()
result=""
cleanup() {
  local status=$?
  if [[ -z $result && $status -ne 77 ]]; then
    echo "FAIL ($case_name): ended early (status $status)"
    echo "--- tester:"; cat "$work/sim.err" 2>/dev/null
    echo "--- wizard:"; cat "$work/gui.out" 2>/dev/null
  fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  [[ -n ${ZQ_GUI_FAIL_SHOT:-} ]] && import -window root "$ZQ_GUI_FAIL_SHOT" 2>/dev/null
  result=failed
  echo "FAIL ($case_name): $*"
  echo "--- tester:"; cat "$work/sim.err"
  echo "--- wizard:"; cat "$work/gui.out" 2>/dev/null
  exit 1
}

# Polls `command` every 50 ms until it succeeds; fails after `seconds`.
wait_for() {  # seconds description command...
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "waited ${seconds}s for: $what"
    sleep 0.05
  done
}

# An X server on a free display, with a window manager.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 "the X server" test -s "$work/display"
export DISPLAY=":$(head -1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 "the window manager" xdotool search --class openbox >/dev/null 2>&1 || true

# The sheet's buttons, from the bottom right corner of the window.
click() {  # back | next | cancel  [repeat]
  local x
  case $1 in
    back) x=$((WIDTH - 223)) ;;
    next) x=$((WIDTH - 137)) ;;
    cancel) x=$((WIDTH - 51)) ;;
  esac
  xdotool mousemove --window "$window" "$x" $((HEIGHT - 21)) click --repeat "${2:-1}" --delay 100 1
}

# The identification report is there once the probe has ended (Back is
# enabled: its label is black, not grey) and its area holds text.
report_shown() {
  import -window "$window" "$work/shot.png" 2>/dev/null || return 1
  local label text
  label=$(convert "$work/shot.png" -crop 40x12+$((WIDTH - 243))+$((HEIGHT - 27)) -colorspace Gray -format '%[fx:minima]' info:)
  text=$(convert "$work/shot.png" -crop 300x100+25+50 -colorspace Gray -format '%[fx:standard_deviation]' info:)
  awk -v l="$label" -v t="$text" 'BEGIN { exit !(l < 0.2 && t > 0.05) }'
}
tester_said() { grep -q "$1" "$work/sim.err"; }
# A message box of the wizard: a window of the wizard's title that is not
# the wizard (its boxes carry the wizard's title).
message_box() {
  xdotool search --onlyvisible --name '^ZQ Firmware Upgrade Wizard$' 2>/dev/null | grep -vx "$window" | head -1
}

# The wizard has ended; message boxes it shows meanwhile (the consent
# question, the Cancel notice) are answered with Escape (No) or Return (OK).
wizard_ends_within() {  # seconds
  local deadline=$((SECONDS + $1)) box
  while kill -0 "$wizard" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the wizard did not end within $1 s of the Cancel"
    box=$(message_box)
    [[ -n $box ]] && xdotool key --window "$box" Escape 2>/dev/null
    sleep 0.2
  done
}

# The upgrade history of the run stays in the test's folder.
export XDG_DATA_HOME=$work/data

if [[ $case_name == history ]]; then
  # The port as a stable name (as /dev/serial/by-id/ names a USB adapter),
  # whichever terminal the tester is on; the history in the test's folder.
  port=$work/ttyTester
  db=$work/history.db
  cp "$bin/zq-upgrade" "$work/zq-upgrade"
  plug_in() {  # zq-tester-sim options...
    : >"$work/sim.out"
    "$bin/zq-tester-sim" --verbose "$@" >"$work/sim.out" 2>"$work/sim.err" &
    pids+=($!)
    wait_for 10 "the simulated tester's terminal" test -s "$work/sim.out"
    ln -sfn "$(head -1 "$work/sim.out")" "$port"
  }
  history_json() { DISPLAY= "$work/zq-upgrade" --history --json --history-db "$db" 2>/dev/null; }
  start_wizard() {
    "$work/zq-upgrade" --port "$port" --history-db "$db" >"$work/gui.out" 2>&1 &
    wizard=$!
    pids+=($wizard)
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^ZQ Firmware Upgrade Wizard$' | head -1)
    [[ -n $window ]] || fail "no wizard window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
  }
  # 1: the cable comes off after 300000 bytes of the main image (the boot
  # loader is the packaged one: no boot loader stage).
  plug_in --boot-version 1.0.14 --disconnect-after 300000
  start_wizard
  xdotool key --window "$window" Return
  wait_for 20 "the identification report" report_shown
  xdotool key --window "$window" Return
  wait_for 60 "the cable to come off" tester_said 'cable comes off'
  # The stage's end is recorded, the end state shown with it; then Cancel.
  wait_for 30 "the failed stage in the history" eval 'history_json | grep -q "\"result\":\"failed\""'
  # A click, not a key sent to the window: the next wizard's window gets the
  # same number, and a key sent after this one has ended would reach it.
  click cancel
  wizard_ends_within 20
  # 2: the tester back without an image; the identification names the run
  # that did not finish.
  plug_in --boot-version 1.0.14 --no-image
  start_wizard
  xdotool key --window "$window" Return
  wait_for 20 "the identification report" report_shown
  [[ -n ${ZQ_SCREENSHOT_DIR:-} ]] && import -window "$window" "$ZQ_SCREENSHOT_DIR/history-identification.png"
  xdotool key --window "$window" Return
  wait_for 60 "the main firmware to be installed" tester_said 'main image installed'
  # Finish, where Next was: clicked, as above.
  deadline=$((SECONDS + 40))
  while kill -0 "$wizard" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "Finish did not end the wizard"
    click next 2>/dev/null
    sleep 0.5
  done
  wait "$wizard" || fail "the second run ended with status $?"
  outcomes=$(history_json | sed -n 's/.*"outcome":"\([a-z_]*\)".*/\1/p' | tr '\n' ' ')
  [[ $outcomes == "complete failed " ]] || fail "the history holds: $outcomes"
  history_json | head -1 | grep -q '"port_path":"'"$port"'"' || fail "the second record is not of $port"
  # 3: the history window lists both.
  "$work/zq-upgrade" --history --history-db "$db" >"$work/gui.out" 2>&1 &
  pids+=($!)
  list=$(timeout 30 xdotool search --sync --onlyvisible --name '^Upgrade history \(2 records\)$' | head -1)
  [[ -n $list ]] || fail "no history window with 2 records"
  sleep 0.5
  [[ -n ${ZQ_SCREENSHOT_DIR:-} ]] && import -window "$list" "$ZQ_SCREENSHOT_DIR/history-window.png"
  result=passed
  echo "PASS: recovery drill in the GUI: failed, then complete; the history window lists both"
  exit 0
fi

profile=demo
case $case_name in
  repaint) profile=noboot ;;
  cancelscan | escapescan | closescan) profile=silent ;;
  cancelhipot) profile=hipot ;;
esac
"$bin/zq-tester-sim" --verbose --profile "$profile" >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
wait_for 10 "the simulated tester's terminal" test -s "$work/sim.out"
pty=$(head -1 "$work/sim.out")

# The wizard keeps its settings beside its executable: run a copy.
cp "$bin/zq-upgrade" "$work/zq-upgrade"
"$work/zq-upgrade" --port "$pty" >"$work/gui.out" 2>&1 &
wizard=$!
pids+=($wizard)
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^ZQ Firmware Upgrade Wizard$' | head -1)
[[ -n $window ]] || fail "no wizard window"
eval "$(xdotool getwindowgeometry --shell "$window")"

case $case_name in
  doubleclick)
    click next 2
    wait_for 20 "the identification report" report_shown
    # The probe is done and the report painted; an upgrade started by the
    # second click would have reset the tester by now.
    sleep 2
    tester_said 'restart' && fail "the double-click started the upgrade"
    tester_said 'flash' && fail "the double-click started the upgrade"
    kill -0 "$wizard" 2>/dev/null || fail "the wizard ended"
    result=passed
    echo "PASS: double-click on Next: identification report shown, no upgrade started"
    ;;
  repaint)
    xdotool key --window "$window" Return
    wait_for 20 "the identification report" report_shown
    xdotool key --window "$window" Return
    # The stage start waits for a boot prompt that never comes.
    wait_for 20 "the stage start" tester_said 'restart'
    sleep 0.5
    import -window "$window" "$work/before.png"
    click cancel
    xdotool windowunmap --sync "$window"
    xdotool windowmap --sync "$window"
    mapped=$(date +%s%N)
    sleep 0.1
    import -window "$window" "$work/after.png"
    taken=$((($(date +%s%N) - mapped) / 1000000))
    tester_said 'boot loader stopped' && fail "the stage start ended before the check; no busy wait was seen"
    differing=$(compare -metric AE -fuzz 10% "$work/before.png" "$work/after.png" null: 2>&1)
    pixels=$((WIDTH * HEIGHT))
    ((differing * 50 < pixels)) || fail "not repainted: ${differing} of ${pixels} pixels differ ${taken} ms after the exposure"
    result=passed
    echo "PASS: exposed during a stage start, repainted (${differing} of ${pixels} pixels differ; captured ${taken} ms after)"
    ;;
  upgrade)
    xdotool key --window "$window" Return
    wait_for 20 "the identification report" report_shown
    xdotool key --window "$window" Return
    # The boot loader question (Yes is its default button). The sequencer
    # asks only when it has read the boot loader's version; wait for the
    # main firmware either way.
    deadline=$((SECONDS + 180))
    asked=no
    until tester_said 'main image installed'; do
      ((SECONDS < deadline)) || fail "waited 180s for the main firmware to be installed"
      if [[ $asked == no && -n $(message_box) ]]; then
        xdotool key Return
        asked=yes
      fi
      sleep 0.1
    done
    [[ $asked == yes ]] || echo "note: no boot loader question (the sequencer did not read the boot loader's version)"
    # "Firmware update complete": Finish is the default button then.
    deadline=$((SECONDS + 30))
    while kill -0 "$wizard" 2>/dev/null; do
      ((SECONDS < deadline)) || fail "Finish did not end the wizard"
      xdotool key --window "$window" Return 2>/dev/null
      sleep 0.2
    done
    wait "$wizard"
    status=$?
    ((status == 0)) || fail "the wizard ended with status $status"
    result=passed
    echo "PASS: whole upgrade to Firmware update complete, Finish, status 0"
    ;;
  cancelscan | escapescan | closescan)
    xdotool key --window "$window" Return
    # The probe of a silent tester keeps the window busy for seconds.
    sleep 0.7
    kill -0 "$wizard" 2>/dev/null || fail "the wizard ended before the Cancel"
    case $case_name in
      cancelscan) click cancel ;;
      escapescan) xdotool key --window "$window" Escape ;;
      closescan) xdotool windowactivate --sync "$window" key alt+F4 ;;
    esac
    wizard_ends_within 20
    result=passed
    echo "PASS: $case_name during the identification probe: the wizard ended"
    ;;
  cancelstart | cancelhipot)
    xdotool key --window "$window" Return
    wait_for 20 "the identification report" report_shown
    xdotool key --window "$window" Return
    # The stage start talks to the tester for a second or more: the Cancel
    # comes in the middle of it.
    if [[ $case_name == cancelstart ]]; then
      wait_for 20 "the stage start" tester_said 'restart'
    else
      wait_for 20 "the Hipot stage start" tester_said 'monitor left'
    fi
    click cancel
    wizard_ends_within 60
    tester_said 'flash: erasing' && fail "the tester's firmware was erased after the Cancel"
    tester_said 'main image installed' && fail "the main firmware was installed after the Cancel"
    result=passed
    echo "PASS: Cancel during the $case_name stage start: the wizard ended, nothing was erased"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 64
    ;;
esac
