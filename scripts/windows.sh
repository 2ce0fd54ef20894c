#!/usr/bin/env bash
# The Windows build: cross-builds the wizard with mingw-w64 into build-win/
# (build-win/bin/zq-upgrade.exe, one static executable), checks that it
# imports system DLLs only, runs the Windows tests under Wine in one Xvfb, and
# then the Wine end-to-end cases (tests/win/wine_e2e.sh) when they exist.
# Installs the packages it needs first. Every phase prints its time.
#
#   scripts/windows.sh             # everything
#   ZQ_WIN_SKIP_TESTS=1 scripts/windows.sh   # build and import check only
#
# Wine runs in a prefix of the build's own, build-win/wineprefix, created
# once (about 30 s); tests/win/wine-run runs a program in it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-win
jobs=${ZQ_JOBS:-$(nproc)}  # ZQ_JOBS=2 on a machine shared with others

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
  binutils-mingw-w64-x86-64   # windres, objdump
  wine wine64                 # runs the Windows programs
  xvfb xauth                  # an X display for Wine's windows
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
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$build"
# Wine's server of this prefix ends with the script, also when a step fails.
trap 'wineserver -k 2>/dev/null || true' EXIT
if [[ ! -f $WINEPREFIX/system.reg ]]; then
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
cmake -S . -B "$build/host" -G Ninja -DZQ_TOOLS_ONLY=ON >/dev/null
cmake --build "$build/host" -j "$jobs"

phase "cross build (build-win)"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DZQ_HOST_TOOLS_DIR="$build/host/bin" -DZQ_SQLITE_SOURCE_DIR="$sqlite" >/dev/null
cmake --build "$build" -j "$jobs"

phase "imports of zq-upgrade.exe"
exe=$build/bin/zq-upgrade.exe
# System DLLs only: the C and C++ runtimes and winpthread are linked in.
allowed='^(KERNEL32|USER32|GDI32|COMCTL32|COMDLG32|ADVAPI32|SHELL32|OLE32|OLEAUT32|SETUPAPI|SHLWAPI|WINMM|msvcrt|api-ms-win-.*)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
bad=$(grep -viE "$allowed" <<<"$imports" || true)
echo "$(basename "$exe"): $(stat -c %s "$exe") bytes; imports: $(tr '\n' ' ' <<<"$imports")"
if [[ -n $bad ]]; then
  echo "windows: $(basename "$exe") imports DLLs that are not part of Windows: $(tr '\n' ' ' <<<"$bad")" >&2
  exit 1
fi

if [[ "${ZQ_WIN_SKIP_TESTS:-0}" == 1 ]]; then
  phase_end
  exit 0
fi

phase "Windows tests under Wine"
# One X server for every test (windows need a display); the test programs
# run through tests/win/wine-run (CMake's cross-compiling emulator). Wine's
# server and desktop start once, with one program, before the tests start
# in parallel.
xvfb-run -a bash -c 'tests/win/wine-run "$1" cmd /c exit && cd "$2" && ctest --output-on-failure -j "$3" -L win' \
  bash "$WINEPREFIX" "$build" "$jobs"

if [[ -f tests/win/wine_e2e.sh ]]; then
  phase "Wine end-to-end cases"
  bash tests/win/wine_e2e.sh "$build"
fi
phase_end
