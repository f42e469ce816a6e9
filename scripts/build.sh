#!/usr/bin/env bash
# Configures and builds the suite into build/ (or the folder given); further arguments go to
# CMake (for example -DVI_WERROR=ON or -DVI_SANITIZE=ON).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
# Compiler cache: objects are found again across clones and build folders of this machine.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVI_TEST_DIRS= "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
