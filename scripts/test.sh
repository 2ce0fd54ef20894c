#!/usr/bin/env bash
# Builds the wizard and runs the whole test suite, twice: a normal build with
# every test (and its deadlock and Cancel tests once more with the cores kept
# busy, scripts/under_load.sh), then a sanitizer build (AddressSanitizer + UndefinedBehavior-
# Sanitizer) with every test, then a ThreadSanitizer build of the threaded
# tests, and the libFuzzer targets for a short fixed time (scripts/fuzz.sh).
# The normal build's Debian package is installed, run and purged
# (scripts/deb_test.sh). Installs the packages it needs first
# (scripts/bootstrap.sh). Every phase prints its time as it ends, and the
# run ends with a list of them all: about 30 minutes on 2 cores.
#
# The emulated-adapter tests (label umockdev) run in all three: CTest preloads
# umockdev's library for them, behind the sanitizer's runtime in the
# sanitizer builds (tests/CMakeLists.txt).
#
# The Windows build (scripts/windows.sh): cross-built with mingw-w64, its
# tests and the end-to-end cases run under Wine (about 7 minutes on 2 cores).
#
# ZQ_TEST_QUICK=1 runs the normal build and the package test only.
# ZQ_SKIP_WINDOWS=1 leaves the Windows build out of a full run (for a local
# run only: CI never sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

export QT_QPA_PLATFORM=offscreen
jobs=${ZQ_JOBS:-$(nproc)}  # ZQ_JOBS=2 on a machine shared with others

# Each phase prints its time when it ends, and the summary lists them all.
run_start=$(date +%s)
phase_name="" phase_start=0 summary=""
phase() {  # name: ends the phase before, starts this one
  phase_end
  phase_name=$1
  phase_start=$(date +%s)
  echo "== ${phase_name}"
}
phase_end() {
  [[ -n "$phase_name" ]] || return 0
  local took=$(($(date +%s) - phase_start))
  echo "== ${phase_name}: ${took} s"
  summary+=$(printf '%6d s  %s' "$took" "$phase_name")$'\n'
  phase_name=""
}

# build_targets: what run_suite builds (every target when empty).
build_targets=()
run_suite() {  # build-dir sanitizer ctest-args...
  local dir=$1 sanitize=$2
  shift 2
  phase "${dir}: build (sanitizer: ${sanitize:-none})"
  cmake -S . -B "$dir" -G Ninja -DZQ_SANITIZE="$sanitize" -DZQ_UNITY_BUILD=ON >/dev/null
  cmake --build "$dir" -j "$jobs" ${build_targets[@]+--target "${build_targets[@]}"}
  phase "${dir}: tests"
  # Two of ctest's slots a core: a test on the virtual clock (unit, pages,
  # engine) takes two, as it keeps a core busy; an end-to-end, umockdev or
  # GUI test, which mostly waits on lines, processes and the X server, one
  # (PROCESSORS, tests/CMakeLists.txt).
  (cd "$dir" && ctest --output-on-failure -j "$((2 * jobs))" "$@")
}

run_suite build ""
# The deadlock and Cancel tests once more, with every core kept busy by a
# spinning process: the upgrade property test, the interleavings of the
# user-interface thread's waits, and the console's Cancel stress test.
phase "deadlock and Cancel tests under load"
(cd build && bash ../scripts/under_load.sh ctest --output-on-failure \
  -R 'UpgradePropertyTest|UiThreadWaitTest.NoInterleaving|ConsoleOutcomeTest.CancelAtAnyMoment')
# The .deb of that build: installed, run from /usr/bin, purged (about a minute).
phase "Debian package"
bash scripts/deb_test.sh build
if [[ "${ZQ_TEST_QUICK:-0}" != 1 ]]; then
  if [[ "${ZQ_SKIP_WINDOWS:-0}" != 1 ]]; then
    # Its --package-info is compared with this normal build's.
    phase "Windows build and tests"
    ZQ_LINUX_BUILD=$PWD/build bash scripts/windows.sh
  fi
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_suite build-asan address
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
  # Only the test programs of those labels, and what they run (their
  # dependencies: zq-upgrade, zq-tester-sim, zq-history-writer).
  build_targets=(zq_pages_tests zq_engine_tests zq_e2e_tests zq_umockdev_tests)
  run_suite build-tsan thread -L 'engine|pages|e2e|threaded|umockdev'
  build_targets=()
  # Every libFuzzer target for 20 s in its own clang build (under 3 minutes of
  # fuzzing after a build of about a minute).
  phase "fuzz targets"
  bash scripts/fuzz.sh
fi
phase_end
echo "== all phases"
printf '%s' "$summary"
printf '%6d s  in all\n' "$(($(date +%s) - run_start))"
