#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (build folder build-fuzz,
# every library instrumented, ASan and UBSan on) and runs each for a fixed
# time, starting from the seed corpus in fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh                  every target for 20 s (what scripts/test.sh runs)
#   ZQ_FUZZ_SECONDS=300 scripts/fuzz.sh        a longer run: 5 minutes a target
#   scripts/fuzz.sh rtf profile      only these targets
#
# The seed corpus is only read; what a run learns is kept in
# build-fuzz/corpus/<target>/ and is used again by the next run. An input
# that breaks a target is saved as build-fuzz/crashes/<target>/crash-* (or
# leak-*, timeout-*, oom-*); rerun it with build-fuzz/bin/fuzz_<target> FILE.
# Ends with status 1 when a target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

seconds=${ZQ_FUZZ_SECONDS:-20}
build=build-fuzz
all=(identification rtf url_detect profile package_header package_check text_sink json_sink)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

# Largest input a target is given, in bytes. Inputs of the real world are
# small (a report of a few hundred bytes, an INI file of one line); the
# package images are larger.
declare -A max_len=(
  [identification]=2048 [rtf]=4096 [url_detect]=2048 [profile]=4096
  [package_header]=8192 [package_check]=8192 [text_sink]=4096 [json_sink]=4096
)

# The build runs the package tool (instrumented, too) to make the firmware
# package; leaks of such short-lived tools are not what is looked for here.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DZQ_FUZZ=ON -DBUILD_TESTING=OFF -DZQ_UNITY_BUILD=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target zq_fuzz

# The targets themselves are checked for leaks.
export ASAN_OPTIONS=abort_on_error=1
failed=()
for target in "${targets[@]}"; do
  [[ -x $build/bin/fuzz_$target ]] || { echo "fuzz: no target '$target' (targets: ${all[*]})" >&2; exit 64; }
  corpus=$build/corpus/$target
  crashes=$build/crashes/$target
  mkdir -p "$corpus" "$crashes"
  echo "== fuzz_$target: ${seconds} s"
  if ! QT_QPA_PLATFORM=offscreen "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len="${max_len[$target]}" -print_final_stats=1 -artifact_prefix="$crashes/" \
    "$corpus" "fuzz/corpus/$target" 2>"$build/fuzz_$target.log"; then
    tail -n 40 "$build/fuzz_$target.log" >&2
    failed+=("$target")
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^Done' "$build/fuzz_$target.log" || true
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]} (inputs in $build/crashes/)" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets clean, ${seconds} s each"
