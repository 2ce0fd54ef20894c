#!/usr/bin/env bash
# The Windows installer and the portable zip under Wine, as a technician and
# an administrator use them:
#   1. an older version (0.9, the same programs packaged by make-msi.sh) is
#      installed quietly (msiexec /i ... /qn);
#   2. this build's installer replaces it in place: one uninstall entry, with
#      this version and the publisher; the programs in Program Files are this
#      build's; a shortcut to the wizard in the Start menu; the install folder
#      on the system's PATH; the older installer then refuses to go back;
#   3. the installed program runs: "zq-upgrade --package-info" typed in the
#      command prompt of another folder (PATH, .com) names the package and a
#      settings file in the user's %APPDATA%, and a whole upgrade over COM5
#      (zq-tester-sim on a pseudo-terminal) completes, its port saved there and
#      nothing written into Program Files;
#   4. msiexec /x removes it: nothing of it in Program Files, the Start menu
#      or the uninstall entries, PATH as it was; the user's settings stay;
#   5. the zip holds the two programs alone, and run from where it was
#      unpacked, the program keeps its settings beside itself.
# It prints what the installation put where.
#
# Usage: tests/win/installer_test.sh [BUILD-DIR]   (default build-win)
# Environment: ZQ_SIM (the Linux zq-tester-sim; default BUILD-DIR/host/bin,
# then build/bin), WINEPREFIX (default BUILD-DIR/wineprefix),
# ZQ_WINE_SERVER_LOG (default BUILD-DIR/wineserver.log).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-win}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
msi=$build/package/zq-upgrade-$version-x64.msi
zip=$build/package/zq-upgrade-$version-x64.zip
for file in "$msi" "$zip"; do
  [[ -f $file ]] || { echo "installer_test: no $file" >&2; exit 1; }
done
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
sim=${ZQ_SIM:-}
for candidate in "$build/host/bin/zq-tester-sim" build/bin/zq-tester-sim; do
  [[ -n $sim ]] && break
  [[ -x $candidate ]] && sim=$(realpath "$candidate")
done
[[ -n $sim ]] || { echo "installer_test: no zq-tester-sim (set ZQ_SIM)" >&2; exit 1; }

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
drive=$WINEPREFIX/drive_c
installed="$drive/Program Files/ZQ Upgrade Wizard"
user_folder=$(ls -d "$drive"/users/*/AppData/Roaming | grep -v '/Public/' | head -1)
# The Start menus: the machine's, and the user's (Wine's installer puts a
# per-machine package's shortcuts into the user's).
start_menus=("$drive/ProgramData/Microsoft/Windows/Start Menu/Programs" "$user_folder/Microsoft/Windows/Start Menu/Programs")
settings="$user_folder/zq-upgrade/ZQ.ini"
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  timeout 60 wine reg delete 'HKLM\Software\Wine\Ports' /v COM5 /f >/dev/null 2>&1 || true
  rm -f "$WINEPREFIX/dosdevices/com5"
  # Whatever a failed step left installed goes too.
  [[ -d $installed ]] && timeout 120 wine msiexec /x "$msi" /qn >/dev/null 2>&1
  rm -rf "$work" "$(dirname "$settings")"
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
rm -rf "$(dirname "$settings")"

failures=0
fail() {  # text [file...]
  echo "FAIL installer: $1"
  shift
  for file in "$@"; do
    echo "---- $(basename "$file")"
    tail -n 40 "$file"
  done
  failures=$((failures + 1))
}
wine_in() {  # folder output-file seconds program args...: a bounded run in `folder`
  local folder=$1 out=$2 limit=$3
  shift 3
  local status=0
  (cd "$folder" && timeout "$limit" wine "$@" >"$out" 2>&1 </dev/null) || status=$?
  sed -i 's/\r$//' "$out"
  return "$status"
}
# A registry query's answer. Into a file first: a Wine program that starts
# Wine's service processes would have them hold a pipe open.
reg_query() {  # key [reg arguments]
  timeout 60 wine reg query "$@" >"$work/reg.out" 2>/dev/null || true
  tr -d '\r' <"$work/reg.out"
}
# Our product's uninstall entries: "DisplayVersion Publisher" of each.
uninstall_entries() {
  reg_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
    awk '/^HKEY/ { if (name == "ZQ Upgrade Wizard") print version " " publisher; name = version = publisher = "" }
         $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
         $1 == "DisplayVersion" { version = $3 }
         $1 == "Publisher" { sub(/^ *Publisher +REG_SZ +/, ""); publisher = $0 }
         END { if (name == "ZQ Upgrade Wizard") print version " " publisher }'
}
system_path() {
  reg_query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH | sed -n 's/.*REG_EXPAND_SZ *//p'
}
shortcuts() { find "${start_menus[@]}" -iname '*ZQ*' 2>/dev/null; }

start=$SECONDS
path_before=$(system_path)
# --- 1. an older version
bash packaging/windows/make-msi.sh "$work/old.msi" 0.9.0 "$build/bin" "$build/res/zq-upgrade.ico" \
  "$build/packaging/zq-upgrade.wxs" >"$work/make.out" 2>&1 || fail "the older package could not be made" "$work/make.out"
wine_in "$work" "$work/install.old" 120 msiexec /i "$work/old.msi" /qn || fail "msiexec /i (0.9.0): $?" "$work/install.old"
[[ $(uninstall_entries) == "0.9.0 ZQ Upgrade Wizard developers" ]] || fail "0.9.0 is not installed: $(uninstall_entries)"

# --- 2. this version over it
wine_in "$work" "$work/install" 120 msiexec /i "$msi" /qn || fail "msiexec /i: $?" "$work/install"
entries=$(uninstall_entries)
[[ $entries == "$version.0 ZQ Upgrade Wizard developers" ]] ||
  fail "after the upgrade the uninstall entries are: ${entries:-none} (expected one, $version.0)"
for program in zq-upgrade.exe zq-upgrade.com; do
  cmp -s "$installed/$program" "$build/bin/$program" || fail "$program in Program Files is not this build's"
done
[[ -n $(shortcuts) ]] || fail "no shortcut in the Start menu"
[[ $(system_path) == *'\ZQ Upgrade Wizard\'* ]] || fail "the install folder is not on PATH: $(system_path)"
if wine_in "$work" "$work/downgrade" 120 msiexec /i "$work/old.msi" /qn; then
  fail "the older installer replaced the newer one"
fi
[[ $(uninstall_entries) == "$version.0 ZQ Upgrade Wizard developers" ]] || fail "the downgrade changed the entries"
echo "installation:"
(cd "$drive" && find "Program Files/ZQ Upgrade Wizard" -type f -printf '  C:\\%p (%s bytes)\n' | tr '/' '\\')
shortcuts | sed "s|^$drive/|  C:\\\\|; s|/|\\\\|g"
echo "  uninstall entry: ZQ Upgrade Wizard, $(uninstall_entries)"
echo "  PATH: $(system_path)"

# --- 3. the installed program
wine_in "$work" "$work/info" 60 cmd /c zq-upgrade --package-info || fail "zq-upgrade --package-info: $?" "$work/info"
grep -q '^Package version: ' "$work/info" || fail "typed in another folder, zq-upgrade did not run" "$work/info"
grep -q '^Settings file: C:\\users\\.*\\AppData\\Roaming\\zq-upgrade\\ZQ.ini$' "$work/info" ||
  fail "the installed program does not keep its settings in %APPDATA%" "$work/info"
"$sim" --verbose >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
deadline=$((SECONDS + 10))
until [[ $(head -n 1 "$work/sim.out") == /dev/* ]]; do
  ((SECONDS < deadline)) || { fail "the simulator did not start" "$work/sim.err"; break; }
  sleep 0.05
done
timeout 60 wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$(head -n 1 "$work/sim.out")" /f >/dev/null 2>&1
wine_server
status=0
wine_in "$work" "$work/upgrade" 600 "C:\\Program Files\\ZQ Upgrade Wizard\\zq-upgrade.com" --console --port COM5 --yes ||
  status=$?
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
if ((status != 0)) || ! grep -q 'Firmware update complete\.' "$work/upgrade"; then
  fail "the installed program's upgrade over COM5: exit status $status" "$work/upgrade" "$work/sim.err"
fi
[[ $(cat "$settings" 2>/dev/null) == *'AnalyzerCOMPort=COM5'* ]] || fail "the port was not saved in $settings"
written=$(cd "$installed" && ls | grep -vxE 'zq-upgrade\.(exe|com)' || true)
[[ -z $written ]] || fail "the program wrote into Program Files: $written"

# --- 4. uninstall
wine_in "$work" "$work/remove" 120 msiexec /x "$msi" /qn || fail "msiexec /x: $?" "$work/remove"
[[ ! -e $installed ]] || fail "left in Program Files: $(ls -A "$installed" | tr '\n' ' ')"
[[ -z $(shortcuts) ]] || fail "left in the Start menu: $(shortcuts)"
[[ -z $(uninstall_entries) ]] || fail "uninstall entries left: $(uninstall_entries)"
[[ $(system_path) == "$path_before" ]] || fail "PATH is not as it was: $(system_path)"
[[ -f $settings ]] || fail "the user's settings went with the program"

# --- 5. the portable zip
mkdir -p "$work/portable"
(cd "$work/portable" && cmake -E tar xf "$zip")
[[ $(cd "$work/portable" && ls | tr '\n' ' ') == "zq-upgrade.com zq-upgrade.exe " ]] ||
  fail "the zip holds: $(cd "$work/portable" && ls | tr '\n' ' ')"
wine_in "$work/portable" "$work/portable.info" 60 "$work/portable/zq-upgrade.com" --package-info ||
  fail "the unpacked program: $?" "$work/portable.info"
grep -q '^Settings file: Z:.*\\portable\\ZQ.ini$' "$work/portable.info" ||
  fail "the unpacked program does not keep its settings beside itself" "$work/portable.info"

echo "installer: $((SECONDS - start)) s"
if ((failures)); then
  echo "installer_test: $failures check(s) failed"
  exit 1
fi
echo "installer_test: all checks passed"
