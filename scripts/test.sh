#!/usr/bin/env bash
# Builds the wizard and runs the whole test suite, twice: a normal build with
# every test, then a sanitizer build (AddressSanitizer + UndefinedBehavior-
# Sanitizer) with every test, then a ThreadSanitizer build of the threaded
# tests. Installs the packages it needs first (scripts/bootstrap.sh).
#
# The emulated-adapter tests (label umockdev) run in all three: CTest preloads
# umockdev's library for them, behind the sanitizer's runtime in the
# sanitizer builds (tests/CMakeLists.txt).
#
# ZQ_TEST_QUICK=1 runs the normal build only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {  # build-dir sanitizer ctest-args...
  local dir=$1 sanitize=$2
  shift 2
  echo "== ${dir} (sanitizer: ${sanitize:-none})"
  cmake -S . -B "$dir" -G Ninja -DZQ_SANITIZE="$sanitize" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

run_suite build ""
if [[ "${ZQ_TEST_QUICK:-0}" != 1 ]]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_suite build-asan address
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
  run_suite build-tsan thread -L 'engine|pages|e2e|threaded|umockdev'
fi
