#!/usr/bin/env bash
# End-to-end cases of the Windows executable under Wine.
#
# The simulated tester is the Linux program zq-tester-sim on a pseudo-
# terminal; the Wine prefix maps that terminal as COM5, so that the Windows
# program opens it with CreateFile("\\.\COM5") like a real port. Cases:
#   package   --package-info names the packaged versions, and each resource's
#             size and SHA-256 equal the image files the build embedded (and
#             the Linux build's own report, when one is given);
#   upgrade   --console --port COM5 --yes upgrades the demonstration tester in
#             both stages (boot loader, then main image): exit 0, the
#             completion text, and the simulator saw both images arrive whole
#             and installed them;
#   bell      the tester rings the bell in the middle of the main image:
#             exit 1 and no completion text;
#   history   both upgrades are in the upgrade history (a database of the
#             case's own, --history-db): --history lists them newest first,
#             failed then complete, on COM5, and --history --json has the
#             complete one's two stages.
#
# Usage: tests/win/wine_e2e.sh [BUILD-DIR]   (default build-win)
# Environment: ZQ_SIM (the Linux zq-tester-sim; default BUILD-DIR/host/bin,
# then build/bin), ZQ_LINUX_BUILD (a Linux build whose zq-upgrade to compare
# --package-info with), WINEPREFIX (default BUILD-DIR/wineprefix).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-win}")
exe=$build/bin/zq-upgrade.exe
[[ -x $exe || -f $exe ]] || { echo "wine_e2e: no $exe" >&2; exit 1; }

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
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[[ -d $WINEPREFIX/drive_c ]] || wineboot -i >/dev/null 2>&1
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -f "$WINEPREFIX/dosdevices/com5"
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
# The settings file lands beside the program: keep the build's own out of it.
wine_run() {  # output-file seconds args...
  local out=$1 limit=$2
  shift 2
  local status=0
  timeout "$limit" wine "$exe" "$@" >"$out" 2>&1 </dev/null || status=$?
  # Wine reports Windows line ends; the checks read lines.
  sed -i 's/\r$//' "$out"
  return "$status"
}

# Starts the simulator with `args`, maps its terminal as COM5.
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
  ln -sfn "$(head -n 1 "$work/sim.out")" "$WINEPREFIX/dosdevices/com5"
}
stop_sim() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  rm -f "$WINEPREFIX/dosdevices/com5"
}

start=$SECONDS
# --- package
if wine_run "$work/info" 60 --package-info; then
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
else
  fail package "exit status $?" "$work/info"
fi
package_version=$(sed -n 's/^Package version: //p' "$work/info")
echo "package: $((SECONDS - start)) s"

# --- upgrade
start=$SECONDS
start_sim
status=0
wine_run "$work/upgrade" 600 --console --port COM5 --yes --history-db "Z:$work/history.db" || status=$?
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
fi
echo "upgrade: $((SECONDS - start)) s"

# --- bell
start=$SECONDS
start_sim --bell-at-record 200
status=0
wine_run "$work/bell" 600 --console --port COM5 --yes --history-db "Z:$work/history.db" || status=$?
stop_sim
if ((status != 1)); then
  fail bell "exit status $status (expected 1)" "$work/bell" "$work/sim.err"
elif grep -q 'Firmware update complete\.' "$work/bell"; then
  fail bell "completion text after a bell" "$work/bell"
fi
echo "bell: $((SECONDS - start)) s"

# --- history
start=$SECONDS
if wine_run "$work/history" 60 --history --console --history-db "Z:$work/history.db" &&
  wine_run "$work/history.json" 60 --history --json --history-db "Z:$work/history.db"; then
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

if ((failures)); then
  echo "wine_e2e: $failures case(s) failed"
  exit 1
fi
echo "wine_e2e: all cases passed"
