#!/usr/bin/env bash
# End-to-end cases of the Windows programs under Wine, each run from a folder
# of its own (the settings file lands beside the program, never in the
# build's release folder).
#
# The simulated tester is the Linux program zq-tester-sim on a pseudo-
# terminal, mapped as COM5 the way Wine maps serial ports (HKLM\Software\
# Wine\Ports; Wine's device manager then also lists it in HKLM\HARDWARE\
# DEVICEMAP\SERIALCOMM), so that the Windows program finds it as Windows
# lists ports and opens it with CreateFile("\\.\COM5") like a real one. Cases:
#   package    --package-info names the packaged versions, and each resource's
#              size and SHA-256 equal the image files the build embedded (and
#              the Linux build's own report, when one is given); the GUI
#              program (zq-upgrade.exe) writes the same report into a file;
#   ports      --list-ports lists the mapped COM5 from SERIALCOMM, and the port
#              page lists it in a console run;
#   upgrade    --console --port COM5 --yes upgrades the demonstration tester in
#              both stages (boot loader, then main image): exit 0, the
#              completion text, and the simulator saw both images arrive whole
#              and installed them;
#   bell       the tester rings the bell in the middle of the main image:
#              exit 1 and no completion text;
#   history    both upgrades are in the upgrade history (a database of the
#              cases' own, --history-db): --history lists them newest first,
#              failed then complete, on COM5, and --history --json has the
#              complete one's two stages (needs upgrade and bell);
#   cmd        "zq-upgrade --console --simulate --yes" typed in the command
#              prompt (a batch file in the programs' folder, run by cmd /c)
#              prints the whole run, and %ERRORLEVEL% is its exit status (0,
#              then 4 for a port that is not there); cmd tries .COM before .EXE;
#   window     zq-upgrade.exe --simulate started as Explorer starts it
#              (wine start): the window list holds the wizard and the
#              "Simulated tester" window, and no console;
#   gui        the wizard started so lists COM5, and COM5 chosen in its port
#              list by keys leads to the tester there (Next probes it);
#   nodisplay  without a display (no window station for Wine) a console run
#              ends with exit 1 and a line that names the cause.
#
# Usage: tests/win/wine_e2e.sh [BUILD-DIR]   (default build-win)
#        ZQ_WINE_CASES="gui cmd" tests/win/wine_e2e.sh   (those cases alone)
# Environment: ZQ_SIM (the Linux zq-tester-sim; default BUILD-DIR/host/bin,
# then build/bin), ZQ_LINUX_BUILD (a Linux build whose zq-upgrade to compare
# --package-info with), WINEPREFIX (default BUILD-DIR/wineprefix),
# ZQ_WINE_SERVER_LOG (where Wine's server writes; default
# BUILD-DIR/wineserver.log).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-win}")
for program in zq-upgrade.exe zq-upgrade.com; do
  [[ -f $build/bin/$program ]] || { echo "wine_e2e: no $build/bin/$program" >&2; exit 1; }
done

# Windows need an X display even when none is shown.
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

sim=${ZQ_SIM:-}
for candidate in "$build/host/bin/zq-tester-sim" build/bin/zq-tester-sim; do
  [[ -n $sim ]] && break
  [[ -x $candidate ]] && sim=$(realpath "$candidate")
done
[[ -n $sim ]] || { echo "wine_e2e: no zq-tester-sim (set ZQ_SIM)" >&2; exit 1; }

export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
server_log=${ZQ_WINE_SERVER_LOG:-$build/wineserver.log}
# (Re)starts Wine's server, its output into its log: the device manager
# reads the port mappings when the server starts.
wine_server() {
  wineserver -k 2>/dev/null || true
  wineserver -p >>"$server_log" 2>&1
}
if [[ ! -d $WINEPREFIX/drive_c ]]; then
  # A new prefix: wineboot makes it with a server of its own.
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
wine_server
work=$(mktemp -d)
programs=$work/programs
mkdir -p "$programs"
cp "$build/bin/zq-upgrade.exe" "$build/bin/zq-upgrade.com" "$programs/"
com=$programs/zq-upgrade.com
sim_pid=""
unmap_com5() {
  timeout 60 wine reg delete 'HKLM\Software\Wine\Ports' /v COM5 /f >/dev/null 2>&1 || true
  rm -f "$WINEPREFIX/dosdevices/com5"
}
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  unmap_com5
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {  # case text [file...]
  local name=$1 text=$2
  shift 2
  echo "FAIL $name: $text"
  for file in "$@"; do
    echo "---- $(basename "$file")"
    tail -n 60 "$file"
  done
  failures=$((failures + 1))
}
# Runs a program of the programs' folder with a bound; Wine reports Windows
# line ends, and the checks read lines.
wine_run() {  # output-file seconds program args...
  local out=$1 limit=$2
  shift 2
  local status=0
  (cd "$programs" && timeout "$limit" wine "$@" >"$out" 2>&1 </dev/null) || status=$?
  sed -i 's/\r$//' "$out"
  return "$status"
}

# Starts the simulator with `args` and maps its terminal as COM5.
start_sim() {  # args...
  : >"$work/sim.out"
  : >"$work/sim.err"
  "$sim" --verbose "$@" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  local deadline=$((SECONDS + 10))
  until [[ $(head -n 1 "$work/sim.out") == /dev/* ]]; do
    ((SECONDS < deadline)) || { echo "wine_e2e: the simulator did not start" >&2; cat "$work/sim.err" >&2; exit 1; }
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.err" >&2; exit 1; }
    sleep 0.05
  done
  timeout 60 wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$(head -n 1 "$work/sim.out")" /f >/dev/null 2>&1
  wine_server
}
stop_sim() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  unmap_com5
}

# The windows of the display: id, name and class ("zq-upgrade.exe" for the
# program's, "conhost.exe" for a console's).
windows() {
  local id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    printf '%s\t%s\t%s\n' "$id" "$(xdotool getwindowname "$id" 2>/dev/null)" \
      "$(xprop -id "$id" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)".*/\1/p')"
  done
}

# The cases to run: all, or those named in ZQ_WINE_CASES (the package case
# always runs: the others need the version it reads).
wanted() { [[ " ${ZQ_WINE_CASES:-package ports upgrade bell history cmd window gui nodisplay} " == *" $1 "* ]]; }

start=$SECONDS
# --- package
if wine_run "$work/info" 60 "$com" --package-info; then
  for image in "$build"/res/package/*.*; do
    [[ -f $image && $image != *.stamp ]] || continue
    id=$(basename "$image")
    id=${id%%.*}
    expected="Resource $id: $(stat -c %s "$image") bytes, SHA-256 $(sha256sum "$image" | cut -d' ' -f1)"
    grep -qxF "$expected" "$work/info" || fail package "missing line: $expected" "$work/info"
  done
  grep -q '^Package version: ' "$work/info" || fail package "no package version" "$work/info"
  if [[ -n ${ZQ_LINUX_BUILD:-} ]]; then
    "$ZQ_LINUX_BUILD/bin/zq-upgrade" --package-info | grep -v '^Settings file:' >"$work/info.linux"
    grep -v '^Settings file:' "$work/info" >"$work/info.windows"
    diff -u "$work/info.linux" "$work/info.windows" >"$work/info.diff" ||
      fail package "differs from the Linux build's report" "$work/info.diff"
  fi
  wine_run "$work/info.exe" 60 "$programs/zq-upgrade.exe" --package-info || true
  cmp -s "$work/info" "$work/info.exe" || fail package "zq-upgrade.exe reports otherwise" "$work/info.exe"
else
  fail package "exit status $?" "$work/info"
fi
package_version=$(sed -n 's/^Package version: //p' "$work/info")
echo "package: $((SECONDS - start)) s"

# --- ports (the simulator only has to hold the terminal open)
if wanted ports; then
  start=$SECONDS
  start_sim
  status=0
  wine_run "$work/ports" 20 "$com" --list-ports || status=$?
  if ((status != 0)); then
    fail ports "--list-ports: exit status $status" "$work/ports"
  elif ! grep -qE '^COM5 +\\\\\.\\COM5 +No +\\Device\\' "$work/ports"; then
    fail ports "--list-ports does not list COM5 from SERIALCOMM" "$work/ports"
  fi
  status=0
  wine_run "$work/ports.page" 20 "$com" --console || status=$?
  # Nobody to pick a port (no terminal, no --port): exit 4 after the list.
  if ((status != 4)) || ! grep -qE '^ +(\* +)?[0-9]+ +COM5 +\\\\\.\\COM5$' "$work/ports.page"; then
    fail ports "the port page does not list COM5 (exit status $status)" "$work/ports.page"
  fi
  stop_sim
  echo "ports: $((SECONDS - start)) s"
fi

# --- upgrade
if wanted upgrade; then
  start=$SECONDS
  start_sim
  status=0
  wine_run "$work/upgrade" 600 "$com" --console --port COM5 --yes --history-db "Z:$work/history.db" ||
    status=$?
  stop_sim
  complete=$(grep -c 'Firmware update complete\.' "$work/upgrade" || true)
  if ((status != 0)); then
    fail upgrade "exit status $status (expected 0)" "$work/upgrade" "$work/sim.err"
  elif ((complete == 0)); then
    fail upgrade "no completion text" "$work/upgrade"
  elif ! grep -q 'flash: boot loader image .* received' "$work/sim.err" ||
    ! grep -q 'boot loader .* installed' "$work/sim.err"; then
    fail upgrade "the simulator installed no boot loader" "$work/sim.err"
  elif ! grep -q "main image installed; application ${package_version} up" "$work/sim.err"; then
    fail upgrade "the simulator did not install ${package_version}" "$work/sim.err"
  elif [[ $(cat "$programs/ZQ.ini" 2>/dev/null) != *'AnalyzerCOMPort=COM5'* ]]; then
    fail upgrade "the port was not saved beside the program" "$work/upgrade"
  fi
  echo "upgrade: $((SECONDS - start)) s"
fi

# --- bell
if wanted bell; then
  start=$SECONDS
  start_sim --bell-at-record 200
  status=0
  wine_run "$work/bell" 600 "$com" --console --port COM5 --yes --history-db "Z:$work/history.db" ||
    status=$?
  stop_sim
  if ((status != 1)); then
    fail bell "exit status $status (expected 1)" "$work/bell" "$work/sim.err"
  elif grep -q 'Firmware update complete\.' "$work/bell"; then
    fail bell "completion text after a bell" "$work/bell"
  fi
  echo "bell: $((SECONDS - start)) s"
fi

# --- cmd
if wanted cmd; then
  start=$SECONDS
  printf '%s\r\n' '@echo off' 'echo PATHEXT=%PATHEXT%' \
    'zq-upgrade --console --simulate --yes' 'echo errorlevel=%ERRORLEVEL%' \
    'zq-upgrade --console --port COM9' 'echo errorlevel=%ERRORLEVEL%' >"$programs/typed.bat"
  status=0
  wine_run "$work/cmd" 60 cmd /c typed.bat || status=$?
  pathext=$(sed -n 's/^PATHEXT=//p' "$work/cmd" | tr 'a-z' 'A-Z')
  if [[ $pathext != *.COM*.EXE* ]]; then
    fail cmd "the command prompt does not try .COM before .EXE (PATHEXT=$pathext)" "$work/cmd"
  elif ! grep -q 'Firmware update complete\.' "$work/cmd" || ! grep -q '^Exit status 0: ' "$work/cmd"; then
    fail cmd "the run was not printed in the prompt" "$work/cmd"
  elif [[ $(grep '^errorlevel=' "$work/cmd" | tr '\n' ' ') != 'errorlevel=0 errorlevel=4 ' ]]; then
    fail cmd "%ERRORLEVEL% is not the exit status (0, then 4)" "$work/cmd"
  fi
  echo "cmd: $((SECONDS - start)) s"
fi

# --- window
if wanted window; then
  start=$SECONDS
  (cd "$programs" && timeout 20 wine start /unix "$programs/zq-upgrade.exe" --simulate)
  deadline=$((SECONDS + 20))
  until windows >"$work/windows" && grep -q $'\tZQ Firmware Upgrade Wizard\tzq-upgrade.exe$' "$work/windows" &&
    grep -q $'\tSimulated tester\tzq-upgrade.exe$' "$work/windows"; do
    ((SECONDS < deadline)) || break
    sleep 0.2
  done
  # A console would come with the program, before its windows: give it two
  # seconds more to show.
  deadline=$((SECONDS + 2))
  while ((SECONDS < deadline)) && ! grep -qi $'\tconhost' "$work/windows"; do
    sleep 0.2
    windows >"$work/windows"
  done
  if ! grep -q $'\tZQ Firmware Upgrade Wizard\tzq-upgrade.exe$' "$work/windows"; then
    fail window "no wizard window" "$work/windows"
  elif ! grep -q $'\tSimulated tester\tzq-upgrade.exe$' "$work/windows"; then
    fail window "no \"Simulated tester\" window" "$work/windows"
  elif grep -qi $'\tconhost' "$work/windows"; then
    fail window "a console window came with the wizard" "$work/windows"
  fi
  # Cancel on the first page ends the wizard.
  wizard=$(grep $'\tZQ Firmware Upgrade Wizard\t' "$work/windows" | cut -f1 | head -1 || true)
  [[ -n $wizard ]] && xdotool key --window "$wizard" Escape 2>/dev/null || true
  deadline=$((SECONDS + 30))
  while windows | grep -q $'\tzq-upgrade.exe$'; do
    ((SECONDS < deadline)) || { fail window "the wizard did not end on Escape"; break; }
    sleep 0.2
  done
  echo "window: $((SECONDS - start)) s"
fi

# --- gui
if wanted gui; then
  start=$SECONDS
  start_sim
  (cd "$programs" && timeout 20 wine start /unix "$programs/zq-upgrade.exe")
  deadline=$((SECONDS + 20))
  wizard=""
  until [[ -n $wizard ]] || ((SECONDS >= deadline)); do
    sleep 0.2
    wizard=$(windows | grep $'\tZQ Firmware Upgrade Wizard\tzq-upgrade.exe$' | cut -f1 | head -1 || true)
  done
  if [[ -z $wizard ]]; then
    fail gui "no wizard window"
  else
    # The port list: COM5 is the last port (Wine maps COM1 to COM4 to the
    # machine's own serial ports); Down first, as Wine's list box answers End
    # only once an entry is selected. Then Next: the identification page
    # probes the tester on the chosen port.
    xdotool key --window "$wizard" Down End Return 2>/dev/null || true
    deadline=$((SECONDS + 20))
    until grep -q 'ETX' "$work/sim.err" || ((SECONDS >= deadline)); do sleep 0.2; done
    grep -q 'ETX' "$work/sim.err" || fail gui "COM5, chosen in the port list, was not probed" "$work/sim.err"
    xdotool key --window "$wizard" Escape 2>/dev/null || true
    deadline=$((SECONDS + 20))
    while windows | grep -q $'\tzq-upgrade.exe$'; do
      ((SECONDS < deadline)) || { fail gui "the wizard did not end on Escape"; break; }
      sleep 0.2
    done
  fi
  stop_sim
  echo "gui: $((SECONDS - start)) s"
fi

# --- nodisplay
if wanted nodisplay; then
  start=$SECONDS
  status=0
  (unset DISPLAY && wine_run "$work/nodisplay" 20 "$com" --console --simulate --yes) || status=$?
  if ((status != 1)); then
    fail nodisplay "exit status $status (expected 1)" "$work/nodisplay"
  elif ! grep -q 'the system makes no windows for it (.*error [0-9]*)' "$work/nodisplay"; then
    fail nodisplay "no line names the cause" "$work/nodisplay"
  fi
  echo "nodisplay: $((SECONDS - start)) s"
fi

# --- history
if wanted history; then
  start=$SECONDS
  if wine_run "$work/history" 60 "$com" --history --console --history-db "Z:$work/history.db" &&
    wine_run "$work/history.json" 60 "$com" --history --json --history-db "Z:$work/history.db"; then
    outcomes=$(grep -oE '  (complete|failed|aborted|cancelled|stopped|interrupted|in_progress)  ' "$work/history" |
      tr -d ' ' | tr '\n' ' ')
    if [[ $outcomes != "failed complete " ]]; then
      fail history "outcomes listed: '$outcomes' (expected failed, then complete)" "$work/history"
    elif [[ $(grep -c ' COM5$' "$work/history") != 2 ]]; then
      fail history "not both on COM5" "$work/history"
    elif ! grep -q '"kind":"boot_loader".*"kind":"main"' "$work/history.json"; then
      fail history "the complete upgrade's two stages are not recorded" "$work/history.json"
    fi
  else
    fail history "exit status $?" "$work/history" "$work/history.json"
  fi
  echo "history: $((SECONDS - start)) s"
fi

if ((failures)); then
  echo "wine_e2e: $failures case(s) failed"
  exit 1
fi
echo "wine_e2e: all cases passed"
