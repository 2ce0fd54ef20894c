# Sourced by the Wine scripts (wine_e2e.sh, installer_test.sh) once `build`
# names the Windows build folder: re-runs the script under xvfb-run where
# there is no display (windows need one even when none is shown), finds the
# Linux simulator (`sim`), and starts Wine in the build's prefix with its
# server's output in its log (wine_server restarts it: the device manager
# reads the port mappings when the server starts).
#
#   script=name-for-messages; build=...; source tests/win/wine_setup.sh "$@"
# Environment: ZQ_SIM (the Linux zq-tester-sim; default BUILD-DIR/host/bin,
# then build/bin), WINEPREFIX (default BUILD-DIR/wineprefix),
# ZQ_WINE_SERVER_LOG (default BUILD-DIR/wineserver.log).

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

sim=${ZQ_SIM:-}
for candidate in "$build/host/bin/zq-tester-sim" build/bin/zq-tester-sim; do
  [[ -n $sim ]] && break
  [[ -x $candidate ]] && sim=$(realpath "$candidate")
done
[[ -n $sim ]] || { echo "$script: no zq-tester-sim (set ZQ_SIM)" >&2; exit 1; }

export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
server_log=${ZQ_WINE_SERVER_LOG:-$build/wineserver.log}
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
