#!/usr/bin/env bash
# Takes the README's pictures of the Windows wizard as a user sees it under
# Wine: the built zq-upgrade.exe with its in-process simulated tester, in an
# X server with a window manager (Xvfb and openbox, driven by xdotool,
# captured with ImageMagick's import), the windows with their frames:
#   windows-port-page.png       the port page and the "Simulated tester" window
#   windows-identification.png  the tester identified
#   windows-complete.png        "Firmware update complete"
# Run scripts/windows.sh first (build-win/bin, the Wine prefix). About a minute.
#   scripts/windows_screenshots.sh [OUT-DIR]   (default docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-docs/screenshots}")
build=$root/build-win
[[ -f $build/bin/zq-upgrade.exe ]] || { echo "windows_screenshots: no $build/bin/zq-upgrade.exe (scripts/windows.sh)" >&2; exit 1; }
for tool in xvfb-run openbox xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "windows_screenshots: $tool is missing (scripts/bootstrap.sh)" >&2; exit 1; }
done
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
mkdir -p "$out"
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
work=$(mktemp -d)
openbox >/dev/null 2>&1 &
openbox_pid=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$openbox_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wineserver -k 2>/dev/null || true
wineserver -p >>"$build/wineserver.log" 2>&1
# A copy of its own: the program keeps its settings beside itself.
cp "$build/bin/zq-upgrade.exe" "$work/"

wait_for() {  # seconds description command...
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    ((SECONDS < deadline)) || { echo "windows_screenshots: waited for $what" >&2; exit 1; }
    sleep 0.2
  done
}
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
shown() { [[ -n $(window_named "$1") ]]; }
# The windows with their frames, as the screen shows them, side by side.
shot() {  # name window...
  local name=$1 window images=()
  shift
  for window in "$@"; do
    import -frame -window "$window" "$work/frame-${#images[@]}.png"
    images+=("$work/frame-${#images[@]}.png")
  done
  convert "${images[@]}" -background white -gravity west -splice 16x0 -gravity north +append -gravity west -chop 16x0 +repage "$out/$name.png"
  echo "windows_screenshots: $out/$name.png"
}
# The wizard's pixels stay the same for `seconds`: what the step started has
# been drawn (a running stage moves its bar more often).
settled() {  # [seconds]
  import -window "$wizard" "$work/a.png"
  sleep "${1:-0.5}"
  import -window "$wizard" "$work/b.png"
  [[ $(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1) == 0 ]]
}

(cd "$work" && timeout 20 wine start /unix "$work/zq-upgrade.exe" --simulate)
wait_for 30 "the wizard" shown "ZQ Firmware Upgrade Wizard"
wait_for 10 "the simulated tester's window" shown "Simulated tester"
wizard=$(window_named "ZQ Firmware Upgrade Wizard")
simulator=$(window_named "Simulated tester")
xdotool windowactivate --sync "$wizard" 2>/dev/null || true
wait_for 10 "the port page" settled
shot windows-port-page "$wizard" "$simulator"

xdotool key --window "$wizard" Return 2>/dev/null || true  # Next: the identification
sleep 1
wait_for 30 "the identification" settled
shot windows-identification "$wizard"

xdotool key --window "$wizard" Return 2>/dev/null || true  # Next: the upgrade
# The boot loader question: a box of the wizard's title; Yes is its default.
question() { xdotool search --onlyvisible --name '^ZQ Firmware Upgrade Wizard$' 2>/dev/null | grep -vx "$wizard"; }
question_shown() { [[ -n $(question) ]]; }
wait_for 60 "the boot loader question" question_shown
xdotool windowactivate --sync "$(question | head -1)" 2>/dev/null || true
xdotool key Return 2>/dev/null || true
# The whole upgrade at the in-memory line's full speed, then the end state.
sleep 5
wait_for 180 "the end of the upgrade" settled 4
shot windows-complete "$wizard"
