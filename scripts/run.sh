#!/usr/bin/env bash
# Builds the wizard and runs it against the built-in simulated tester: the GUI
# when a display is there; in a terminal without one, the whole upgrade runs
# by itself (--yes answers the questions). Extra arguments go to the program
# and win over these (for example --simulate=hipot, --console, --json).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target zq-upgrade
exec build/bin/zq-upgrade --simulate --yes "$@"
