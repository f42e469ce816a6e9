#!/usr/bin/env bash
# Configures and builds the suite into build/ (or the folder given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVI_TEST_DIRS= >/dev/null
cmake --build "$build" -j"$(nproc)"
