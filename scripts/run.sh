#!/usr/bin/env bash
# Builds the wizard and runs it against the built-in simulated tester: the GUI
# when a display is there, the console otherwise. Extra arguments go to the
# program (for example --simulate=uptodate or --console).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
exec build/bin/zq-upgrade "$@"
