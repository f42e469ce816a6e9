#!/usr/bin/env bash
# Configures and builds the suite into build/ (or the folder given); further arguments go to
# CMake (for example -DVI_WERROR=ON or -DVI_SANITIZE=ON).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVI_TEST_DIRS= "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
