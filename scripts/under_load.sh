#!/usr/bin/env bash
# Runs a command with every core of the machine kept busy by a spinning
# process (one per core), and stops the spinners again, however the command
# ends. The tests that look for deadlocks, lost wake-ups and lost Cancels run
# this way in scripts/test.sh: a loaded machine is where such faults show.
#
#   scripts/under_load.sh COMMAND [ARGUMENT...]
set -uo pipefail
spinners=()
stop_spinners() {
  ((${#spinners[@]})) && kill "${spinners[@]}" 2>/dev/null
  wait "${spinners[@]}" 2>/dev/null
  spinners=()
}
trap stop_spinners EXIT
for _ in $(seq "$(nproc)"); do
  bash -c 'while :; do :; done' &
  spinners+=($!)
done
"$@"
status=$?
stop_spinners
exit "$status"
