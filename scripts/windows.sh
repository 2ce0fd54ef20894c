#!/usr/bin/env bash
# The Windows build: cross-builds the wizard with mingw-w64 into build-win/
# (build-win/bin: zq-upgrade.exe and zq-upgrade.com, static and stripped,
# their symbols in build-win/symbols; the installer and the portable zip in
# build-win/package), checks the two programs as Windows sees them
# (tests/win/pe_check.py), runs the Windows tests under Wine in one Xvfb,
# the Wine end-to-end cases (tests/win/wine_e2e.sh) and the installer's
# (tests/win/installer_test.sh). Installs the packages it needs first. Every
# phase prints its time, and the whole its own at the end.
#
#   scripts/windows.sh             # everything
#   ZQ_WIN_SKIP_TESTS=1 scripts/windows.sh   # build and program check only
#
# Wine runs in a prefix of the build's own, build-win/wineprefix, created
# once (about 30 s); tests/win/wine-run runs a program in it. Wine's server
# writes what it reports (object dumps when a pseudo-terminal's far end
# closes, thousands of lines) into build-win/wineserver.log, not here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-win
jobs=${ZQ_JOBS:-$(nproc)}  # ZQ_JOBS=2 on a machine shared with others
windows_start=$(date +%s)

phase_start=0
phase() {  # name: starts a phase, ends the one before
  phase_end
  phase_name=$1
  phase_start=$(date +%s)
  echo "== windows: $phase_name"
}
phase_end() {
  if ((phase_start)); then
    echo "== windows: $phase_name took $(($(date +%s) - phase_start)) s"
  fi
  phase_start=0
}

phase "packages"
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix  # the cross compilers, posix threads
  binutils-mingw-w64-x86-64   # windres, objcopy (the symbols beside the build)
  wine wine64                 # runs the Windows programs
  xvfb xauth                  # an X display for Wine's windows
  xdotool x11-utils           # the window list (xprop): the wizard without a console
  wixl msitools               # the installer (wixl) and its environment table (msibuild)
  python3                     # the check of the programs' PE headers and resources
  googletest                  # GoogleTest's sources, built for Windows
  nlohmann-json3-dev          # header-only JSON of the console front end
  cmake ninja-build build-essential  # the build, and the host tools' native compiler
  dpkg-dev tcl                # SQLite from Debian's source package: dpkg-source, and
                              # tclsh, which makes its amalgamation (sqlite3.c)
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "windows: missing packages: ${missing[*]}; run as root or install them" >&2
    exit 1
  fi
  echo "windows: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

phase "Wine prefix"
# No .NET or HTML engine installers, and no Linux menu entries for the
# shortcuts the installer's test makes.
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export ZQ_WINE_SERVER_LOG=$build/wineserver.log
mkdir -p "$build"
: >"$ZQ_WINE_SERVER_LOG"
# Wine's server of this prefix ends with the script, also when a step fails.
trap 'wineserver -k 2>/dev/null || true' EXIT
# (Re)starts the prefix's server, its output into the log; the programs that
# follow use it.
wine_server() {
  wineserver -k 2>/dev/null || true
  wineserver -p >>"$ZQ_WINE_SERVER_LOG" 2>&1
}
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  # wineboot starts a server of its own, which ends with it.
  xvfb-run -a wineboot -i
  wineserver -w
fi

phase "SQLite from Debian's source package (build-win/sqlite)"
# The upgrade history's database, compiled into the executable: Debian's own
# source of the sqlite3 package, fetched with apt-get from a sources list of
# this script's own (deb-src of the machine's Debian release, in
# build-win/sqlite-apt: the machine's apt sources and lists stay as they
# are), unpacked with its patches by dpkg-source, and made into the
# amalgamation (sqlite3.c, sqlite3.h) that the cross build compiles. Made
# once; a machine without the mirror goes on with the one made before.
sqlite=$build/sqlite
if [[ ! -f $sqlite/sqlite3.c ]]; then
  apt_dir=$build/sqlite-apt
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts" "$apt_dir/cache/archives/partial" "$apt_dir/source" \
    "$apt_dir/amalgamation"
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main"
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main"
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main"
  } >"$apt_dir/sources.list"
  apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
  apt-get "${apt_options[@]}" update -qq
  (cd "$apt_dir/source" && apt-get "${apt_options[@]}" source --download-only -qq sqlite3)
  dsc=$(ls "$apt_dir"/source/sqlite3_*.dsc)
  dpkg-source -x "$dsc" "$apt_dir/source/sqlite3" >/dev/null
  (cd "$apt_dir/amalgamation" && ../source/sqlite3/configure --disable-tcl >/dev/null &&
    make -j "$jobs" sqlite3.c >/dev/null)
  mkdir -p "$sqlite"
  cp "$apt_dir/amalgamation/sqlite3.h" "$sqlite/"
  basename "$dsc" .dsc >"$sqlite/VERSION"
  # Last, so that a folder left half made is made again.
  cp "$apt_dir/amalgamation/sqlite3.c" "$sqlite/"
  rm -rf "$apt_dir"
fi
echo "SQLite: $(cat "$sqlite/VERSION")"

phase "host tools (build-win/host)"
cmake -S . -B "$build/host" -G Ninja -DZQ_TOOLS_ONLY=ON -DZQ_UNITY_BUILD=ON >/dev/null
cmake --build "$build/host" -j "$jobs"

phase "cross build (build-win)"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DZQ_UNITY_BUILD=ON \
  -DZQ_HOST_TOOLS_DIR="$build/host/bin" -DZQ_SQLITE_SOURCE_DIR="$sqlite" >/dev/null
# Test programs and a settings file that an earlier build of this folder may
# have left in the release folder.
rm -f "$build"/bin/zq_*_tests.exe "$build/bin/ZQ.ini"
cmake --build "$build" -j "$jobs"

phase "the programs as Windows sees them"
# Subsystems, imports, version information, manifest and icon, read from the
# PE files by a reader of their own (not the build's code).
wine_server
program_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# (Into a file: Wine's service processes, started with the first program,
# would hold a pipe open.)
timeout 120 wine "$build/bin/zq-upgrade.com" --package-info </dev/null >"$build/package-info.txt" 2>&1
package_version=$(tr -d '\r' <"$build/package-info.txt" | sed -n 's/^Package version: //p')
python3 tests/win/pe_check.py "$build/bin" "$program_version" "$package_version" \
  "ZQ Upgrade Wizard developers" "ZQ Upgrade Wizard" "ZQ Firmware Upgrade Wizard"
echo "release folder: $(cd "$build/bin" && ls | tr '\n' ' ')"
echo "symbols: $(cd "$build/symbols" && ls | tr '\n' ' ')"
echo "packages: $(cd "$build/package" && for f in *; do printf '%s (%s bytes) ' "$f" "$(stat -c %s "$f")"; done)"
extra=$(cd "$build/bin" && ls | grep -vxE 'zq-upgrade\.(exe|com)' || true)
if [[ -n $extra ]]; then
  echo "windows: build-win/bin holds more than what ships: $(tr '\n' ' ' <<<"$extra")" >&2
  exit 1
fi

if [[ "${ZQ_WIN_SKIP_TESTS:-0}" == 1 ]]; then
  phase_end
  echo "== windows: $(($(date +%s) - windows_start)) s in all"
  exit 0
fi

phase "Windows tests under Wine"
# One X server for every test (windows need a display); the test programs
# run through tests/win/wine-run (CMake's cross-compiling emulator). Wine's
# server and desktop start once, with one program, before the tests start
# in parallel.
wine_server
xvfb-run -a bash -c 'tests/win/wine-run "$1" cmd /c exit && cd "$2" && ctest --output-on-failure -j "$3" -L win' \
  bash "$WINEPREFIX" "$build" "$jobs"

phase "Wine end-to-end cases"
bash tests/win/wine_e2e.sh "$build"

phase "the installer under Wine"
bash tests/win/installer_test.sh "$build"
phase_end
echo "== windows: $(($(date +%s) - windows_start)) s in all (Wine's server said $(wc -l <"$ZQ_WINE_SERVER_LOG") lines: $ZQ_WINE_SERVER_LOG)"
