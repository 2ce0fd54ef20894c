#!/usr/bin/env bash
# Saves PNG screenshots of the wizard's pages (offscreen) into docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target zq_pages_tests
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen ZQ_SCREENSHOT_DIR="$PWD/docs/screenshots" \
  build/bin/zq_pages_tests --gtest_filter='Screenshot*'
ls docs/screenshots
